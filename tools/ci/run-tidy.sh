#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the sources of a configured build tree.
#
#   tools/ci/run-tidy.sh BUILD_DIR            the product's sources (CI): every
#       .cpp under engine/ platform/ settingslink/ drivers/ plugins/ tools/
#   tools/ci/run-tidy.sh BUILD_DIR --all      also tests/ and bench/
#   tools/ci/run-tidy.sh BUILD_DIR BASE       only .cpp files changed since the
#       git revision BASE (e.g. origin/main), a quick check before pushing
#
# BUILD_DIR needs compile_commands.json from a clang configuration (CI uses
# the ASan tree, build-clang-asan). Headers are checked through the sources
# that include them. Runs $QUILLOT_JOBS (default: all cores) files at a time;
# any warning fails.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?usage: run-tidy.sh BUILD_DIR [--all|BASE]}" && pwd)"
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

product='engine|platform|settingslink|drivers|plugins|tools'
case "${2:-}" in
  "") regex="^$ROOT/($product)/.*\\.cpp\$" ;;
  --all) regex="^$ROOT/($product|tests|bench)/.*\\.cpp\$" ;;
  *)
    mapfile -t changed < <(cd "$ROOT" && git diff --name-only --diff-filter=ACMR "$2" -- '*.cpp')
    if [ ${#changed[@]} -eq 0 ]; then
      echo "run-tidy: no .cpp files changed since $2"
      exit 0
    fi
    regex="^$ROOT/($(printf '%s|' "${changed[@]}" | sed 's/[.]/\\./g; s/|$//'))\$"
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
grep -E '(warning|error):' "$log" | sort -u || true
if [ "$status" -ne 0 ]; then
  echo "run-tidy: findings above (full output in $log)" >&2
  exit 1
fi
echo "run-tidy: clean"
