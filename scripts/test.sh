#!/usr/bin/env bash
# Installs what is missing, checks the library order, builds everything and
# runs every test: first the whole system, then everything but the browser
# engine again under AddressSanitizer and UndefinedBehaviorSanitizer, built
# with clang (GUI tests included: they run on the offscreen platform); the
# two trees build side by side. Prints at the end what each tree's build
# cost by target and by unit, what each test program cost, and the wall and
# CPU time of each phase (CONTRIBUTING.md: measuring the build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

status=0
times=""

# timed <name> <file> <command...>: runs the command and writes "<name>
# <wall> <user> <system>" to the file (the user and system CPU time of the
# command and its children); returns the command's status.
timed() {
  local name="$1" out="$2"; shift 2
  local tf rc=0
  tf="$(mktemp)"
  { TIMEFORMAT='%R %U %S'; time "$@" 2>&3; } 3>&2 2>"$tf" || rc=$?
  echo "$name $(tail -n 1 "$tf")" >"$out"
  rm -f "$tf"
  return "$rc"
}

# phase <name> <command...>: runs the command and notes its times; a failure
# sets status. The phase that runs beside one started in the background (the
# full tree's build) runs in a subshell of its own (PHASE_APART=1): a shell
# counts the processor time of every child it waits for, so the other
# build's too when that one ends first.
phase() {
  local name="$1"; shift
  local tf rc=0
  tf="$(mktemp)"
  if [ "${PHASE_APART:-0}" = 1 ]; then
    ( timed "$name" "$tf" "$@" ) || rc=$?
  else
    timed "$name" "$tf" "$@" || rc=$?
  fi
  times+="$(cat "$tf")"$'\n'
  rm -f "$tf"
  if [ "$rc" -ne 0 ]; then status=1; fi
  return 0
}

# side_by_side <name> <command> <name> <command>: runs the two phases at once,
# the second's output kept until the first is done (then printed), both
# timed; a failure of either sets status.
side_by_side() {
  local log tf pid
  log="$(mktemp)"
  tf="$(mktemp)"
  ( timed "$3" "$tf" "$4" ) >"$log" 2>&1 &
  pid=$!
  PHASE_APART=1 phase "$1" "$2"
  if ! wait "$pid"; then status=1; fi
  cat "$log"
  times+="$(cat "$tf")"$'\n'
  rm -f "$log" "$tf"
}

install_deps() { bash "$root/scripts/install-deps.sh"; }
# built <tree> <cmake options...>: builds the tree (scripts/build.sh) and
# writes what this build's steps cost, by target and by unit, to
# <tree>/build-cost.txt (scripts/build-cost.py), printed at the end.
built() {
  local tree="$1" since rc=0; shift
  since="$(date +%s%N)"
  bash "$root/scripts/build.sh" "$tree" "$@" || rc=$?
  python3 "$root/scripts/build-cost.py" "build: $(basename "$tree")" "$tree" "$since" \
    >"$tree/build-cost.txt" 2>&1 || true
  return "$rc"
}
check_order() {
  echo "== check: library order"
  python3 "$root/scripts/check-includes.py" "$root"
}
build_full() {
  echo "== build: full"
  # Of the benchmarks only those CTest runs (CONTRIBUTING.md: build time).
  # The options are stated, not taken from the folder's cache: scripts/run.sh
  # configures the same folder without benchmarks, and their smoke runs must
  # not vanish because it ran first.
  built "$root/build" -DSK_BUILD_TESTS=ON \
    -DSK_BUILD_BENCH=ON -DSK_BENCH_SMOKE_ONLY=ON -DSK_WITHOUT_ENGINE=OFF -DSK_SANITIZE=OFF
}
# run_tests <tree> <jobs>: runs the tree's tests; each test program notes
# what it and each of its tests cost (tests/support/TestCost.cpp), summed at
# the end of the run (scripts/test-cost.py, kept as test-cost.txt in the tree).
run_tests() {
  local tree="$1" jobs="$2" rc=0
  rm -f "$tree/test-cost.log" "$tree/test-cost.txt"
  (cd "$tree" && SK_TEST_COST_LOG="$tree/test-cost.log" ctest --output-on-failure -j "$jobs") || rc=$?
  python3 "$root/scripts/test-cost.py" "$(basename "$tree")" "$tree/test-cost.log" >"$tree/test-cost.txt" 2>&1 || true
  return "$rc"
}
# tested <tree> <title>: starts the tree's own servers, then runs its tests,
# test_jobs programs at once.
tested() {
  local tree="$1" title="$2" rc=0 jobs="$test_jobs"
  start_servers "$tree" || rc=1
  echo "== test: $title"
  echo "test: $jobs programs at once on $(nproc) cores"
  run_tests "$tree" "$jobs" || rc=1
  # The database server's processor time is no phase's: its processes are
  # not the test programs' children.
  bash "$root/scripts/pg-test-server.sh" cpu "$tree/pgtest" >"$tree/pg-cpu.txt" 2>/dev/null || rm -f "$tree/pg-cpu.txt"
  return "$rc"
}
test_full() { tested "$root/build" full; }
# The sanitizer tree is built with clang 14, the fuzz harnesses' compiler:
# one build both runs everything under the sanitizers and keeps the tree
# clang-clean. A folder configured earlier with another compiler starts over.
# It takes precompiled headers, which pay with clang (a tenth of
# the tree's compile time) and not with GCC (CONTRIBUTING.md: build time).
build_asan() {
  echo "== build: sanitizers, clang 14 (everything but the browser engine)"
  if [ -f "$root/build-asan/CMakeCache.txt" ] &&
     ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$root/build-asan/CMakeCache.txt"; then
    rm -rf "$root/build-asan"
  fi
  built "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DSK_WITHOUT_ENGINE=ON -DSK_SANITIZE=ON -DSK_BUILD_TESTS=ON -DSK_BUILD_BENCH=OFF -DSK_PCH=ON
}
test_asan() { tested "$root/build-asan" sanitizers; }

# Each tree's tests have servers of their own, in the tree, stopped at the
# end whatever happens: a private PostgreSQL server for the database tests
# (scripts/pg-test-server.sh; the tests that restart it restart only their
# tree's) and a private CUPS scheduler for the printing tests
# (scripts/cups-test-server.sh). The variables they write are exported in
# the shell that runs the tree's tests. When one cannot start, its tests fail
# (GIS_REQUIRE_PG, SK_REQUIRE_CUPS) instead of skipping.
start_servers() {
  local tree="$1" rc=0
  mkdir -p "$tree"
  if bash "$root/scripts/pg-test-server.sh" start "$tree/pgtest"; then
    # shellcheck disable=SC1091
    . "$tree/pgtest/pg-env.sh"
  else
    echo "test.sh: the PostgreSQL test server of $(basename "$tree") did not start" >&2
    export GIS_REQUIRE_PG=1
    rc=1
  fi
  if bash "$root/scripts/cups-test-server.sh" start "$tree/cupstest"; then
    # shellcheck disable=SC1091
    . "$tree/cupstest/cups-env.sh"
  else
    echo "test.sh: the CUPS test scheduler of $(basename "$tree") did not start" >&2
    export SK_REQUIRE_CUPS=1
    rc=1
  fi
  return "$rc"
}
stop_servers() {
  local tree
  for tree in "$root/build" "$root/build-asan"; do
    bash "$root/scripts/pg-test-server.sh" stop "$tree/pgtest" >/dev/null 2>&1 || true
    bash "$root/scripts/cups-test-server.sh" stop "$tree/cupstest" >/dev/null 2>&1 || true
  done
}
trap stop_servers EXIT

SECONDS=0
phase install install_deps
# Nothing builds without the packages.
if [ "$status" -ne 0 ]; then echo "test.sh: installing the packages failed" >&2; exit 1; fi
phase check check_order
# The two trees build side by side, the sanitizer tree's output kept until
# the full tree's build is done: each fills the other's waits (its links,
# the steps that wait on one another) and each counts half the free memory
# (scripts/jobs.py). The tests run after: the browser engine's, with a build
# beside them on a busy machine, did not get the processor time to draw a
# page within their bounds.
export SK_JOBS_SHARE=2
side_by_side build-full build_full build-sanitizers build_asan
unset SK_JOBS_SHARE
# The two trees' tests run side by side too: the full tree's programs wait
# much of their time (the browser engine, the program's child processes,
# slow pages), and the sanitizer tree's fill those waits (quiet, 2 cores:
# 1,471 s against 1,794 s one after the other). The sanitizer tree's output
# is kept until the full tree's tests are done. Each runs two test programs
# a core, more on a busy machine (scripts/jobs.py, counted once before
# either starts: SK_JOBS_SHARE=2, each phase counts half the free memory).
test_jobs="$(SK_JOBS_SHARE=2 python3 "$root/scripts/jobs.py" test)"
side_by_side test-full test_full test-sanitizers test_asan

cat "$root/build/build-cost.txt" "$root/build-asan/build-cost.txt" \
    "$root/build/test-cost.txt" "$root/build-asan/test-cost.txt" 2>/dev/null || true
echo "== times on $(nproc) cores (wall, CPU = user + system, in seconds; the two builds ran side by side, then the two trees' tests)"
printf '%s' "$times" | LC_ALL=C awk '
  { for (i = 2; i <= 4; i++) gsub(",", ".", $i)   # a decimal-comma locale
    cpu = $3 + $4; c += cpu
    printf "%-18s wall %8.1f   cpu %8.1f  (user %.1f, system %.1f)\n", $1, $2, cpu, $3, $4 }
  END { printf "%-18s wall %8.1f   cpu %8.1f\n", "total", total, c }' total="$SECONDS"
for tree in build build-asan; do
  if [ -f "$root/$tree/pg-cpu.txt" ]; then
    echo "PostgreSQL server of $tree: cpu $(cat "$root/$tree/pg-cpu.txt") (beside its tests, counted in no phase)"
  fi
done

exit $status
