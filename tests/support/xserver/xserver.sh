#!/usr/bin/env bash
# One X server for the browser's tests of a test run, shared by all of them.
#
#   xserver.sh start DIR        starts Xvfb on a free display (the server picks
#                               it, -displayfd) and writes DIR/display (":N")
#                               and DIR/pid once the server takes connections
#   xserver.sh stop DIR         ends that server
#   xserver.sh run DIR CMD...   runs CMD with DISPLAY on that server; when
#                               none runs (a test started by hand, the test
#                               listing at build time) CMD gets one of its own
#                               through xvfb-run
#
# CTest starts and stops it as the fixture "XServer" (tests/CMakeLists.txt),
# and a second one, in a folder of its own, as "DisplayServer".
# VARNOK_XSERVER_SCREEN sets the screen (default 1600x1000x24).
set -euo pipefail
SCREEN="${VARNOK_XSERVER_SCREEN:-1600x1000x24}"
cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|run DIR [CMD...]" >&2; exit 2; }
shift 2

running() {
  [ -s "$dir/display" ] && [ -s "$dir/pid" ] || return 1
  local pid display
  pid="$(cat "$dir/pid")"
  display="$(cat "$dir/display")"
  kill -0 "$pid" 2>/dev/null || return 1
  # The pid may have been reused after a run that ended without "stop".
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ] || return 1
  [ -S "/tmp/.X11-unix/X${display#:}" ]
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    if running; then
      echo "X server $(cat "$dir/display") already runs"
      exit 0
    fi
    rm -f "$dir/display" "$dir/pid" "$dir/displayfd"
    # Its own session, stdio to a file: CTest's step ends when this script
    # does, and the server lives on until "stop".
    setsid Xvfb -displayfd 3 -screen 0 "$SCREEN" -nolisten tcp -nolisten unix-abstract \
      3>"$dir/displayfd" </dev/null >"$dir/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 200); do
      if [ -s "$dir/displayfd" ] && grep -q '^[0-9][0-9]*$' "$dir/displayfd"; then
        echo "$pid" >"$dir/pid"
        echo ":$(cat "$dir/displayfd")" >"$dir/display"
        echo "X server $(cat "$dir/display") (pid $pid)"
        exit 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2 || true
    kill "$pid" 2>/dev/null || true
    exit 1
    ;;
  stop)
    if running; then
      pid="$(cat "$dir/pid")"
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/display" "$dir/pid" "$dir/displayfd"
    ;;
  run)
    [ $# -gt 0 ] || { echo "run: no command" >&2; exit 2; }
    if running; then
      DISPLAY="$(cat "$dir/display")" exec "$@"
    fi
    exec xvfb-run -a -s "-screen 0 $SCREEN" "$@"
    ;;
  *)
    echo "usage: $0 start|stop|run DIR [CMD...]" >&2
    exit 2
    ;;
esac
