#!/usr/bin/env bash
# Checks C++ formatting against .clang-format without building anything.
#
#   tools/ci/check-format.sh [--fix] [BASE]   check (or --fix: rewrite) the
#       files listed in tools/ci/format-files.txt, plus the C++ files changed
#       since the git revision BASE (or $QUILLOT_FORMAT_BASE) when one is given,
#       e.g. `tools/ci/check-format.sh origin/main` before pushing a branch
#   tools/ci/check-format.sh --update   add every tracked C++ file that is
#       formatted now to the list (run it after formatting a file)
#
# Why a list: much of the code predates .clang-format, and on a fresh CI clone
# there is no "changed since" to speak of (every file is new to the clone).
# The list holds the files known to be formatted and only grows, so a listed
# file that is edited without clang-format fails CI while untouched older files
# and code landing from other branches do not. A base revision, when CI or a
# developer names one, adds the files changed since it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
LIST="$ROOT/tools/ci/format-files.txt"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
cd "$ROOT"

mode=check
base="${QUILLOT_FORMAT_BASE:-}"
for arg in "$@"; do
  case "$arg" in
    --fix) mode=fix ;;
    --update) mode=update ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "check-format: unknown option $arg" >&2; exit 2 ;;
    *) base="$arg" ;;
  esac
done

if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT not found (tools/install-deps.sh installs it)" >&2
  exit 2
fi

is_cpp() { case "$1" in *.cpp|*.cc|*.h|*.hpp) return 0 ;; *) return 1 ;; esac; }
formatted() { "$CLANG_FORMAT" --dry-run -Werror "$1" >/dev/null 2>&1; }

if [ "$mode" = update ]; then
  tmp="$(mktemp)"
  trap 'rm -f "$tmp"' EXIT
  grep -v '^#' "$LIST" | sed '/^$/d' >"$tmp" || true
  added=0
  while IFS= read -r f; do
    is_cpp "$f" || continue
    if ! grep -qxF "$f" "$tmp" && formatted "$f"; then
      echo "$f" >>"$tmp"
      added=$((added + 1))
    fi
  done < <(git ls-files)
  { grep '^#' "$LIST"; sort -u "$tmp"; } >"$LIST.new"
  mv "$LIST.new" "$LIST"
  echo "check-format: added $added file(s) to ${LIST#"$ROOT"/}"
  exit 0
fi

files=()
while IFS= read -r f; do
  [ -n "$f" ] && [ -f "$f" ] && files+=("$f")
done < <(grep -v '^#' "$LIST" | sed '/^$/d')
if [ -n "$base" ]; then
  while IFS= read -r f; do
    is_cpp "$f" && [ -f "$f" ] && files+=("$f")
  done < <(git diff --name-only --diff-filter=ACMR "$base" --)
fi
mapfile -t files < <(printf "%s\n" "${files[@]}" | sed "/^$/d" | sort -u)

if [ "$mode" = fix ]; then
  "$CLANG_FORMAT" -i "${files[@]}"
  echo "check-format: formatted ${#files[@]} file(s)"
  exit 0
fi

# One clang-format run over all files; its diagnostics name the files that differ.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
  xargs -0 -r "$CLANG_FORMAT" --dry-run -Werror 2>&1 >/dev/null |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} of ${#files[@]} file(s) differ from .clang-format:" >&2
  for f in "${bad[@]}"; do
    echo "  $f" >&2
    "$CLANG_FORMAT" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - | head -20 >&2 || true
  done
  echo "Fix with: tools/ci/check-format.sh --fix${base:+ $base}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} file(s) formatted${base:+ (listed, and changed since $base)}"
