#!/usr/bin/env bash
# Checks C++ formatting against .clang-format without building anything.
#
#   tools/ci/check-format.sh         check every tracked C++ source
#   tools/ci/check-format.sh --fix   rewrite the ones that differ
#
# Files that are not ours to format (third-party code kept verbatim) would be
# listed in .clang-format-ignore; today there are none.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
cd "$ROOT"

mode=check
for arg in "$@"; do
  case "$arg" in
    --fix) mode=fix ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "check-format: unknown argument $arg" >&2; exit 2 ;;
  esac
done

if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.cc' '*.h' '*.hpp')
if [ "$mode" = fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 50 "$CLANG_FORMAT" -i
  echo "check-format: ${#files[@]} file(s) formatted in place"
  exit 0
fi
# One clang-format per batch of files; each difference is reported as
# "path:line:col: error: code should be clang-formatted".
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 100 "$CLANG_FORMAT" --dry-run -Werror 2>&1 >/dev/null |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*clang-formatted.*/\1/p' | sort -u)
if [ "${#bad[@]}" -gt 0 ]; then
  echo "check-format: ${#bad[@]} file(s) differ from .clang-format; fix with tools/ci/check-format.sh --fix:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} file(s) formatted"
