#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over sources of a configured build tree.
#
#   tools/ci/run-tidy.sh BUILD_DIR           CI's share: the threaded core
#       (engine/core, engine/renderhost) and every .cpp changed by the last
#       commit, or since $QUILLOT_TIDY_BASE when CI names a base revision
#   tools/ci/run-tidy.sh BUILD_DIR BASE      the .cpp files changed since the
#       git revision BASE (e.g. origin/main), a quick check before pushing
#   tools/ci/run-tidy.sh BUILD_DIR --product every .cpp of the product (engine/
#       platform/ settingslink/ drivers/ plugins/ tools/ studio/): the full run, about
#       5 CPU-seconds a file, too long for every CI run on two cores
#   tools/ci/run-tidy.sh BUILD_DIR --all     the product, tests and benchmarks
#       (benchmarks only when the tree was configured with them)
#
# BUILD_DIR needs compile_commands.json from a clang configuration (CI uses
# the ASan tree, build-clang-asan). Headers are checked through the sources
# that include them. Runs $QUILLOT_JOBS (default: all cores) files at a time;
# any finding fails.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?usage: run-tidy.sh BUILD_DIR [BASE|--product|--all]}" && pwd)"
JOBS="${QUILLOT_JOBS:-$(nproc)}"
RUN_TIDY="$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)"
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "run-tidy: $BUILD/compile_commands.json missing; configure the tree first" >&2
  exit 2
fi
if [ -z "$RUN_TIDY" ]; then
  echo "run-tidy: run-clang-tidy not found (tools/install-deps.sh installs clang-tidy)" >&2
  exit 2
fi

product='engine|platform|settingslink|drivers|plugins|tools|studio'
core='engine/core|engine/renderhost'
changed_since() {  # revision: regex alternatives of the .cpp files changed since it
  (cd "$ROOT" && git diff --name-only --diff-filter=ACMR "$1" -- '*.cpp') |
    { grep -E "^($product)/" || true; } | sed 's/[.]/\\./g' | paste -sd'|' -
}
case "${2:-}" in
  --product) regex="^$ROOT/($product)/.*\\.cpp\$" ;;
  --all) regex="^$ROOT/($product|tests|bench)/.*\\.cpp\$" ;;
  "")
    base="${QUILLOT_TIDY_BASE:-HEAD~1}"
    if ! (cd "$ROOT" && git rev-parse -q --verify "$base^{commit}" >/dev/null); then
      echo "run-tidy: no revision $base here; checking the whole product"
      regex="^$ROOT/($product)/.*\\.cpp\$"
    else
      changed="$(changed_since "$base")"
      echo "run-tidy: the threaded core and the files changed since $base"
      regex="^$ROOT/(($core)/.*\\.cpp${changed:+|$changed})\$"
    fi
    ;;
  *)
    changed="$(changed_since "$2")"
    if [ -z "$changed" ]; then
      echo "run-tidy: no .cpp files changed since $2"
      exit 0
    fi
    regex="^$ROOT/($changed)\$"
    ;;
esac

count="$(python3 - "$BUILD/compile_commands.json" "$regex" <<'EOF'
import json, re, sys
rx = re.compile(sys.argv[2])
print(len({e["file"] for e in json.load(open(sys.argv[1])) if rx.search(e["file"])}))
EOF
)"
echo "run-tidy: $count file(s), $JOBS at a time"
log="$BUILD/clang-tidy.log"
status=0
"$RUN_TIDY" -p "$BUILD" -j "$JOBS" -quiet "$regex" >"$log" 2>&1 || status=$?
# Only the findings, without the per-file command lines and suppression counts.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error):' | sort -u || true
if [ "$status" -ne 0 ]; then
  echo "run-tidy: findings above (full output in $log)" >&2
  exit 1
fi
echo "run-tidy: clean"
