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
costs=""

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
# the end of the run (scripts/test-cost.py).
run_tests() {
  local tree="$1" jobs="$2" rc=0
  rm -f "$tree/test-cost.log"
  (cd "$tree" && SK_TEST_COST_LOG="$tree/test-cost.log" ctest --output-on-failure -j "$jobs") || rc=$?
  costs+="$(python3 "$root/scripts/test-cost.py" "$(basename "$tree")" "$tree/test-cost.log")"$'\n'
  return "$rc"
}
test_full() {
  echo "== test: full"
  # One test program a core, more on a busy machine (scripts/jobs.py).
  local jobs; jobs="$(python3 "$root/scripts/jobs.py" test)"
  echo "test: $jobs programs at once on $(nproc) cores"
  run_tests "$root/build" "$jobs"
}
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
test_asan() {
  echo "== test: sanitizers"
  local jobs; jobs="$(python3 "$root/scripts/jobs.py" test)"
  echo "test: $jobs programs at once on $(nproc) cores"
  run_tests "$root/build-asan" "$jobs"
}

# A private PostgreSQL server for the database tests of both trees, stopped
# at the end whatever happens (scripts/pg-test-server.sh). When it cannot
# start, the PostgreSQL tests fail (GIS_REQUIRE_PG) instead of skipping.
pg_folder="$root/build/pgtest"
start_pg() {
  echo "== start: PostgreSQL test server"
  mkdir -p "$root/build"
  if bash "$root/scripts/pg-test-server.sh" start "$pg_folder"; then
    # shellcheck disable=SC1091
    . "$pg_folder/pg-env.sh"
  else
    echo "test.sh: the PostgreSQL test server did not start" >&2
    export GIS_REQUIRE_PG=1
    return 1
  fi
}
stop_pg() { bash "$root/scripts/pg-test-server.sh" stop "$pg_folder" >/dev/null 2>&1 || true; }

# A private CUPS scheduler for the printing tests (scripts/cups-test-server.sh),
# stopped at the end as the PostgreSQL server is. When it cannot start, the
# printing tests fail (SK_REQUIRE_CUPS) instead of skipping.
cups_folder="$root/build/cupstest"
start_cups() {
  echo "== start: CUPS test scheduler"
  mkdir -p "$root/build"
  if bash "$root/scripts/cups-test-server.sh" start "$cups_folder"; then
    # shellcheck disable=SC1091
    . "$cups_folder/cups-env.sh"
  else
    echo "test.sh: the CUPS test scheduler did not start" >&2
    export SK_REQUIRE_CUPS=1
    return 1
  fi
}
stop_cups() { bash "$root/scripts/cups-test-server.sh" stop "$cups_folder" >/dev/null 2>&1 || true; }
stop_servers() { stop_pg; stop_cups; }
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
asan_log="$(mktemp)"
asan_time="$(mktemp)"
export SK_JOBS_SHARE=2
( timed build-sanitizers "$asan_time" build_asan ) >"$asan_log" 2>&1 &
asan_build=$!
PHASE_APART=1 phase build-full build_full
if ! wait "$asan_build"; then status=1; fi
unset SK_JOBS_SHARE
cat "$asan_log"
times+="$(cat "$asan_time")"$'\n'
rm -f "$asan_log" "$asan_time"
phase start-pg start_pg
phase start-cups start_cups
phase test-full test_full
phase test-sanitizers test_asan

cat "$root/build/build-cost.txt" "$root/build-asan/build-cost.txt" 2>/dev/null || true
printf '%s' "$costs"
echo "== times on $(nproc) cores (wall, CPU = user + system, in seconds; the two builds ran side by side)"
printf '%s' "$times" | LC_ALL=C awk '
  { for (i = 2; i <= 4; i++) gsub(",", ".", $i)   # a decimal-comma locale
    cpu = $3 + $4; c += cpu
    printf "%-18s wall %8.1f   cpu %8.1f  (user %.1f, system %.1f)\n", $1, $2, cpu, $3, $4 }
  END { printf "%-18s wall %8.1f   cpu %8.1f\n", "total", total, c }' total="$SECONDS"

exit $status
