#!/usr/bin/env bash
# Runs every libFuzzer target of a QUILLOT_FUZZ build over its seed corpus.
#
#   tools/ci/fuzz-smoke.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
#
# CI runs each target for a few seconds (default 5). A longer campaign is the
# same command with more time, e.g. an hour per target for two of them:
#   tools/ci/fuzz-smoke.sh build-clang-asan 3600 fuzz_jpeg_loader fuzz_tiff_loader
# Inputs that find new coverage accumulate in BUILD_DIR/fuzz/<target>/corpus
# and are reused by the next run; a crash leaves its input in
# BUILD_DIR/fuzz/<target>/ and fails the script.
#
# Seeds for each target (BUILD_DIR/fuzz/<target>/seeds, rebuilt every run):
# the files kept beside the target in tests/<folder>/fuzz/seeds/<target>/
# (which CTest also replays in every tree), the shared real-world fixtures
# that fit the target (../shared/fixtures, skipped when absent) and, for the
# profile reader, the standard profiles this build generated. Every fuzz_*
# program found in the build tree is run; one without seeds of its own fails.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?usage: fuzz-smoke.sh BUILD_DIR [SECONDS] [TARGET...]}" && pwd)"
SECONDS_PER_TARGET="${2:-5}"
shift 2 || shift $#
SHARED="${QUILLOT_SHARED_DIR:-$ROOT/../shared}/fixtures"
MAX_SEED_BYTES=131072  # larger fixtures slow every mutation more than they add

# Shared fixtures per target (paths under ../shared/fixtures, globbed).
fixture_globs() {
  case "$1" in
    fuzz_jpeg_loader) echo "jpeg/*/*.jpg broken/jpeg/* broken/exif-truncated/*" ;;
    fuzz_tiff_loader) echo "tiff/* broken/tiff/*" ;;
    fuzz_icc_profile) echo "icc/* broken/icc/*" ;;
    *) echo "" ;;
  esac
}

# EXIF payloads (after "Exif\0\0") of the APP1 segments of the JPEG fixtures.
extract_exif() {  # out dir
  python3 - "$SHARED" "$1" <<'EOF'
import os, sys
src, out = sys.argv[1], sys.argv[2]
n = 0
for folder in ("jpeg", "broken/exif-truncated"):
    base = os.path.join(src, folder)
    for dirpath, _, files in os.walk(base):
        for fn in sorted(files):
            data = open(os.path.join(dirpath, fn), "rb").read()
            i = data.find(b"\xff\xe1")
            while i >= 0 and i + 4 <= len(data):
                length = int.from_bytes(data[i + 2:i + 4], "big")
                payload = data[i + 4:i + 2 + length]
                if payload.startswith(b"Exif\0\0") and len(payload) > 6:
                    with open(os.path.join(out, f"exif-{n:03d}"), "wb") as f:
                        f.write(payload[6:6 + 131072])
                    n += 1
                    break
                i = data.find(b"\xff\xe1", i + 2)
print(n)
EOF
}

build_seeds() {  # target, seed dir, source folder of the target's tests
  local target="$1" dir="$2" own="$3/fuzz/seeds/$1" g f
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ -z "$(find "$own" -type f 2>/dev/null | head -1)" ]; then
    echo "fuzz-smoke: $target has no seeds in ${own#"$ROOT"/}" >&2
    return 1
  fi
  find "$own" -type f -exec cp {} "$dir"/ \;
  if [ -d "$SHARED" ]; then
    for g in $(fixture_globs "$target"); do
      for f in "$SHARED"/$g; do
        [ -f "$f" ] || continue
        [ "$(stat -c %s "$f")" -le "$MAX_SEED_BYTES" ] || continue
        cp "$f" "$dir/shared-$(basename "$(dirname "$f")")-$(basename "$f")"
      done
    done
    if [ "$target" = fuzz_exif_parser ]; then extract_exif "$dir" >/dev/null; fi
  fi
  if [ "$target" = fuzz_icc_profile ]; then
    for f in "$BUILD"/share/quillot/profiles/*.icc; do [ -f "$f" ] && cp "$f" "$dir/"; done
  fi
  return 0
}

mapfile -t targets < <(
  if [ $# -gt 0 ]; then
    for t in "$@"; do find "$BUILD" -type f -perm -u+x -name "$t" -not -path '*/CMakeFiles/*'; done
  else
    find "$BUILD" -type f -perm -u+x -name 'fuzz_*' -not -path '*/CMakeFiles/*' -not -path '*/fuzz/*'
  fi | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets in $BUILD (configure with -DQUILLOT_FUZZ=ON and clang)" >&2
  exit 1
fi
if [ ! -d "$SHARED" ]; then
  echo "fuzz-smoke: $SHARED not found, seeding from the repository's own files only"
fi

failed=0
printf '%-20s %7s %12s %8s  %s\n' target seeds executions "exec/s" result
for exe in "${targets[@]}"; do
  name="$(basename "$exe")"
  work="$BUILD/fuzz/$name"
  mkdir -p "$work/corpus"
  log="$work/last-run.log"
  rc=0
  if build_seeds "$name" "$work/seeds" "$ROOT/$(dirname "${exe#"$BUILD"/}")" >"$log" 2>&1; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
      "$exe" -max_total_time="$SECONDS_PER_TARGET" -timeout=30 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$work/seeds" \
      >"$log" 2>&1 || rc=$?
  else
    rc=1
  fi
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  result=ok
  if [ "$rc" -ne 0 ]; then
    result="FAILED (exit $rc, log $log)"
    failed=1
  fi
  printf '%-20s %7s %12s %8s  %s\n' "$name" "$(find "$work/seeds" -type f | wc -l)" \
    "${execs:-?}" "${speed:-?}" "$result"
  if [ "$rc" -ne 0 ]; then tail -40 "$log" | sed 's/^/    /'; fi
done
exit $failed
