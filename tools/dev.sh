#!/usr/bin/env bash
# One entry point for people and CI.
#   tools/dev.sh demo   install what is missing, build, run a scripted session
#   tools/dev.sh test   install what is missing, build and run every test,
#                       then again in an AddressSanitizer+UBSan build
#   tools/dev.sh build  configure and build the normal tree only
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUILLOT_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD="${QUILLOT_ASAN_BUILD_DIR:-$ROOT/build-asan}"
JOBS="${QUILLOT_JOBS:-$(nproc)}"
WERROR=OFF
if [ "${CI:-}" = "true" ]; then WERROR=ON; fi

configure_and_build() {  # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLOT_WERROR="$WERROR" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

run_tests() {  # dir
  (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

cmd="${1:-}"
case "$cmd" in
  demo)
    "$ROOT/tools/install-deps.sh"
    configure_and_build "$BUILD"
    "$ROOT/tools/demo.sh" "$BUILD"
    ;;
  test)
    "$ROOT/tools/install-deps.sh"
    configure_and_build "$BUILD"
    run_tests "$BUILD"
    echo "== sanitizer build (ASan + UBSan) =="
    configure_and_build "$ASAN_BUILD" -DQUILLOT_SANITIZE=ON -DQUILLOT_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      run_tests "$ASAN_BUILD"
    ;;
  build)
    configure_and_build "$BUILD"
    ;;
  *)
    echo "usage: tools/dev.sh demo|test|build" >&2
    exit 2
    ;;
esac
