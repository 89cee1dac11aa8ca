#!/usr/bin/env bash
# A private CUPS scheduler for the printing tests.
#   cups-test-server.sh start <folder>   writes a configuration of its own in
#       <folder>/cupsroot (socket <folder>/cups.sock, no TCP), starts cupsd
#       and makes three queues whose jobs land in <folder>/out as
#       <queue>-<job id>.pdf:
#       "sk-accepting" (accepts and prints), "sk-rejecting" (rejects jobs)
#       and "sk-stopped" (accepts jobs but is stopped). Then writes
#       <folder>/cups-env.sh with the variables the tests read
#       (SK_TEST_CUPS_SERVER, SK_TEST_CUPS_OUT, SK_REQUIRE_CUPS=1).
#   cups-test-server.sh stop <folder>    stops it (nothing when it is not running).
# The tests hand SK_TEST_CUPS_SERVER to the program they print from as
# CUPS_SERVER: nothing else of the test run sees these queues, and no job
# reaches a printer of the machine.
set -euo pipefail
action="${1:?start|stop}"
folder="$(mkdir -p "${2:?folder}" && cd "$2" && pwd)"
root="$folder/cupsroot"
sock="$folder/cups.sock"
pidfile="$folder/cupsd.pid"

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }
stop() {
  if running; then
    local pid
    pid="$(cat "$pidfile")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

case "$action" in
stop)
  stop
  ;;
start)
  stop
  command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || { echo "cups-test-server.sh: no cupsd (package cups-daemon)" >&2; exit 1; }
  rm -rf "$root" "$folder/out" "$sock"
  mkdir -p "$root/spool/tmp" "$root/cache" "$root/state" "$root/log" "$root/ppd" "$folder/out" \
    "$root/bin/backend"
  # The scheduler's programs, and a backend of the tests' own that keeps each
  # job as <queue>-<job id>.pdf in the folder its URI names.
  for d in daemon notifier; do ln -s "/usr/lib/cups/$d" "$root/bin/$d"; done
  cat >"$root/bin/backend/skfile" <<'BACKEND'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct skfile "Unknown" "Test file"'; exit 0; }
out="${DEVICE_URI#skfile:}/$PRINTER-$1.pdf"
if [ $# -ge 6 ]; then cat "$6" >"$out.part"; else cat >"$out.part"; fi && mv "$out.part" "$out"
BACKEND
  chmod 0755 "$root/bin/backend/skfile"
  # As root the scheduler runs its helpers as the print user lp, who gets
  # the output folder; otherwise as the user running it.
  user="$(id -un)"; group=nogroup; system="$(id -gn)"
  if [ "$(id -u)" -eq 0 ]; then user=lp; group=lp; system=root; chown lp:lp "$folder/out"; fi
  cat >"$root/cupsd.conf" <<CONF
Listen $sock
LogLevel warn
MaxLogSize 0
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$root/cups-files.conf" <<CONF
ServerRoot $root
ServerBin $root/bin
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/printcap
SystemGroup $system
User $user
Group $group
CONF
  # In the foreground of a process of its own: its pid is the one to stop.
  setsid /usr/sbin/cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" \
    </dev/null >"$root/log/cupsd.out" 2>&1 &
  echo $! >"$pidfile"
  ready=0
  for _ in $(seq 1 300); do
    if [ -S "$sock" ] && lpstat -h "$sock" -r >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
  done
  [ "$ready" = 1 ] || { echo "cups-test-server.sh: cupsd did not answer" >&2; cat "$root/log/error_log" >&2 2>/dev/null; exit 1; }
  for q in sk-accepting sk-rejecting sk-stopped; do
    lpadmin -h "$sock" -p "$q" -E -v "skfile:$folder/out" 2>/dev/null
  done
  lpadmin -h "$sock" -d sk-accepting
  cupsreject -h "$sock" -r "closed for the test" sk-rejecting
  cupsdisable -h "$sock" -r "stopped for the test" sk-stopped
  cat >"$folder/cups-env.sh" <<ENV
export SK_TEST_CUPS_SERVER='$sock'
export SK_TEST_CUPS_OUT='$folder/out'
export SK_REQUIRE_CUPS=1
ENV
  ;;
*)
  echo "usage: cups-test-server.sh start|stop <folder>" >&2; exit 2 ;;
esac
