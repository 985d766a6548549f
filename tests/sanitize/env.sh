# Sourced by scripts/build and scripts/test when VARNOK_SANITIZE names
# sanitizers (e.g. "address,undefined"). Sets, for the caller's shell:
#   VARNOK_BUILD_DIR   its own build folder (build-san-<sanitizers>), so an
#                      instrumented build never mixes with the normal build/
#   VARNOK_BUILD_TYPE  RelWithDebInfo: optimised, with line numbers in reports
#   ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS
#                      stop at the first finding with a stack trace; the
#                      build needs them too, since it runs the test programs
#                      (to list their tests) and the resource tools.
# Options the caller set already come last and so win.
# shellcheck shell=bash

# scripts/test sources this and then runs scripts/build, which sources it again.
if [ "${VARNOK_SANITIZE_ENV:-}" = "$VARNOK_SANITIZE" ]; then return 0; fi
export VARNOK_SANITIZE_ENV="$VARNOK_SANITIZE"

VARNOK_SANITIZE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

export VARNOK_BUILD_DIR="${VARNOK_BUILD_DIR:-$VARNOK_SANITIZE_ROOT/build-san-${VARNOK_SANITIZE//,/-}}"
export VARNOK_BUILD_TYPE="${VARNOK_BUILD_TYPE:-RelWithDebInfo}"

_varnok_asan="halt_on_error=1:abort_on_error=0:print_stacktrace=1:detect_leaks=1"
_varnok_asan+=":detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
_varnok_asan+=":strict_string_checks=1"
export ASAN_OPTIONS="$_varnok_asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Leaks: only those inside Qt Multimedia's GStreamer back end are suppressed
# (see lsan.supp for why).
export LSAN_OPTIONS="suppressions=$VARNOK_SANITIZE_ROOT/tests/sanitize/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset _varnok_asan
