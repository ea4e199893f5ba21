#!/usr/bin/env bash
# One entry point for people and CI.
#   tools/dev.sh demo    install what is missing, build the demo's programs,
#                        run a scripted session
#   tools/dev.sh test    install what is missing, then every CI stage (below)
#   tools/dev.sh build   configure and build the normal tree only
#   tools/dev.sh studio  install what is missing, build, start Quillot Studio on
#                        the embedded defaults and print its address
# Single stages, for local use (each builds what it needs):
#   tools/dev.sh format         formatting of every C++ source (tools/ci/check-format.sh)
#   tools/dev.sh includes       headers only from linked libraries
#   tools/dev.sh sanitize       clang ASan+UBSan tree: tests and fuzz smoke runs
#   tools/dev.sh fuzz [SECONDS] fuzz every target (default 5 s each) in that tree
#   tools/dev.sh tidy [BASE|--product|--all]  clang-tidy (tools/ci/run-tidy.sh)
#   tools/dev.sh tsan            ThreadSanitizer tree: core, protocol, job tests
#
# `test` runs, in order: format check and include check (sources only), the
# normal gcc build with its tests, the clang ASan+UBSan tree (tests, then a few
# seconds of every fuzz target over its seed corpus), clang-tidy through that
# tree's compile_commands.json on the threaded core and the sources the last
# commit changed, and the ThreadSanitizer tree. CI=true turns on -Werror in
# every tree.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUILLOT_BUILD_DIR:-$ROOT/build}"
ASAN_BUILD="${QUILLOT_ASAN_BUILD_DIR:-$ROOT/build-clang-asan}"
TSAN_BUILD="${QUILLOT_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
JOBS="${QUILLOT_JOBS:-$(nproc)}"
FUZZ_SECONDS="${QUILLOT_FUZZ_SECONDS:-5}"

# What `demo` builds: the programs tools/demo.sh runs and the data they read.
# Add a target here when the demo starts using a new program.
DEMO_TARGETS=(
  renderhost            # the engine
  quillot-cli           # the client that drives the session
  rawtopng              # PNG copies of the raw outputs
  pwgtopng              # PNG pages of a printed PWG raster document
  cvset64               # the reference driver settings module
  quillot_driver_data   # printer models and media profiles beside it
  quillot_standard_profiles
)
# What `studio` builds besides: the studio server and its browser front end.
STUDIO_TARGETS=(quillot-studio quillot-studio-web)
# The tests that the ThreadSanitizer tree builds and runs (the command loop,
# the job thread and its progress record, job polling from the client, the
# codec module's first use from two threads).
TSAN_TESTS=(test_core test_protocol test_tools test_platform test_codec_module_missing)

WERROR=OFF
# CI builds keep line tables only (-g1): sanitizer reports and backtraces still
# name files and lines, and compiling and linking take about a quarter less.
# Elsewhere RelWithDebInfo keeps its full -g.
DEBUG_FLAG=-g
if [ "${CI:-}" = "true" ]; then
  WERROR=ON
  DEBUG_FLAG=-g1
fi
DEBUG_INFO=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $DEBUG_FLAG -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $DEBUG_FLAG -DNDEBUG")
# The sanitizer trees are built at -O1, as the sanitizers advise: the checks
# stay exact, stacks stay readable and the builds are shorter.
SANITIZER_OPT=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 $DEBUG_FLAG -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 $DEBUG_FLAG -DNDEBUG")
LAUNCHER=()
if command -v ccache >/dev/null; then  # a speed-up only
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CLANG=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)

# CPU seconds used so far by finished child processes (user + system).
# `times` must run in this shell, not in a command substitution's subshell,
# which has no children of its own: it writes to a file that is read back.
TIMES_FILE="$(mktemp)"
trap 'rm -f "$TIMES_FILE"' EXIT
cpu_seconds() {
  times >"$TIMES_FILE"
  tail -1 "$TIMES_FILE" | awk '{
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
    printf "%d", t }'
}
stage_start=$SECONDS
stage() {  # name: closes the previous stage's timing and opens the next
  local now=$SECONDS cpu
  cpu_seconds >"$TIMES_FILE.cpu"
  cpu="$(cat "$TIMES_FILE.cpu")"
  rm -f "$TIMES_FILE.cpu"
  if [ -n "${stage_name:-}" ]; then
    echo "== ${stage_name}: $((now - stage_start)) s wall, $((cpu - stage_cpu)) s CPU =="
  fi
  stage_name="$1"
  stage_start=$now
  stage_cpu=$cpu
  [ -n "$1" ] && echo "== $1 =="
  return 0
}

configure() {  # dir, extra cmake args...
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLOT_WERROR="$WERROR" "${LAUNCHER[@]}" "${DEBUG_INFO[@]}" "$@" >/dev/null
}

configure_and_build() {  # dir, extra cmake args...
  configure "$@"
  cmake --build "$1" -j "$JOBS"
}

run_tests() {  # dir
  (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

# Targets of the list that this tree defines (a program not built yet is
# reported and skipped rather than failing the build of the others).
known_targets() {  # dir, targets...
  local dir="$1"; shift
  local t
  for t in "$@"; do
    if ninja -C "$dir" -t query "$t" >/dev/null 2>&1; then
      echo "$t"
    else
      echo "dev.sh: no target $t in this tree, skipped" >&2
    fi
  done
}

build_sanitize_tree() {
  configure "$ASAN_BUILD" "${CLANG[@]}" "${SANITIZER_OPT[@]}" -DQUILLOT_SANITIZE=ON \
    -DQUILLOT_FUZZ=ON -DQUILLOT_BUILD_BENCH=OFF -DQUILLOT_STUDIO_WEB=OFF
  cmake --build "$ASAN_BUILD" -j "$JOBS"
}

sanitize_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$ASAN_BUILD"
}

fuzz_smoke() {  # seconds per target
  "$ROOT/tools/ci/fuzz-smoke.sh" "$ASAN_BUILD" "$1"
}

tidy() {  # run-tidy.sh arguments
  "$ROOT/tools/ci/run-tidy.sh" "$ASAN_BUILD" "$@"
}

tsan() {
  configure "$TSAN_BUILD" "${CLANG[@]}" "${SANITIZER_OPT[@]}" -DQUILLOT_TSAN=ON \
    -DQUILLOT_BUILD_BENCH=OFF -DQUILLOT_STUDIO_WEB=OFF
  cmake --build "$TSAN_BUILD" -j "$JOBS" --target "${TSAN_TESTS[@]}"
  local t exe failed=0 norandom=()
  # Without address-space randomisation: TSan's fixed memory layout collides
  # with high mmap entropy on some kernels; programs the tests start inherit it.
  if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
  for t in "${TSAN_TESTS[@]}"; do
    exe="$(find "$TSAN_BUILD/tests" -type f -name "$t" -perm -u+x | head -1)"
    echo "-- $t"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tools/ci/tsan.supp" \
      "${norandom[@]}" "$exe" --gtest_brief=1 || failed=1
  done
  return $failed
}

cmd="${1:-}"
shift || true
case "$cmd" in
  demo)
    "$ROOT/tools/install-deps.sh"
    configure "$BUILD"
    mapfile -t targets < <(known_targets "$BUILD" "${DEMO_TARGETS[@]}")
    cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"
    "$ROOT/tools/demo.sh" "$BUILD"
    ;;
  studio)
    "$ROOT/tools/install-deps.sh"
    configure "$BUILD"
    mapfile -t targets < <(known_targets "$BUILD" "${DEMO_TARGETS[@]}" "${STUDIO_TARGETS[@]}")
    cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}"
    exec "$ROOT/studio/demo.sh" "$BUILD"
    ;;
  test)
    "$ROOT/tools/install-deps.sh"
    stage "format check"
    "$ROOT/tools/ci/check-format.sh"
    stage "include check"
    configure "$BUILD"
    "$ROOT/tools/ci/check-includes.py" "$BUILD"
    stage "gcc build"
    cmake --build "$BUILD" -j "$JOBS"
    stage "gcc tests"
    run_tests "$BUILD"
    stage "clang ASan+UBSan build"
    build_sanitize_tree
    stage "ASan+UBSan tests"
    sanitize_tests
    stage "fuzz smoke runs (${FUZZ_SECONDS} s each)"
    fuzz_smoke "$FUZZ_SECONDS"
    stage "clang-tidy"
    tidy
    stage "ThreadSanitizer build and tests"
    tsan
    stage ""
    echo "== all stages passed in $SECONDS s =="
    ;;
  build)
    configure_and_build "$BUILD"
    ;;
  format)
    "$ROOT/tools/ci/check-format.sh" "$@"
    ;;
  includes)
    configure "$BUILD"
    "$ROOT/tools/ci/check-includes.py" "$BUILD"
    ;;
  sanitize)
    build_sanitize_tree
    sanitize_tests
    fuzz_smoke "$FUZZ_SECONDS"
    ;;
  fuzz)
    build_sanitize_tree
    fuzz_smoke "${1:-$FUZZ_SECONDS}"
    ;;
  tidy)
    configure "$ASAN_BUILD" "${CLANG[@]}" "${SANITIZER_OPT[@]}" -DQUILLOT_SANITIZE=ON \
      -DQUILLOT_FUZZ=ON -DQUILLOT_BUILD_BENCH=OFF -DQUILLOT_STUDIO_WEB=OFF
    tidy "$@"
    ;;
  tsan)
    tsan
    ;;
  *)
    echo "usage: tools/dev.sh demo|studio|test|build|format|includes|sanitize|fuzz|tidy|tsan" >&2
    exit 2
    ;;
esac
