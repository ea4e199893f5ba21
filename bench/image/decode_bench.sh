#!/bin/sh
# Decode and blur measurements in one run.
#
#   bench/image/decode_bench.sh <build dir> [repeat]
#
# Measures DecodeImage (JKEY_RAW_MAX_SIZE 2000) per request through one
# long-running renderhost, the peak RSS of that renderhost, libjpeg's own
# 1/2-scale decode of the same files, vipsthumbnail -s 2000 per image, and
# GaussianBlur radius 10 against libvips' gaussblur on 2000x1333 pixels.
# The photographs: a generated 6000x4000 quality-92 JPEG, a generated 12 MP
# phone-like JPEG with a wide-gamut profile and, when present, the shared
# camera sample (QUILLOT_BENCH_CAMERA_JPEG overrides its path).
# Every figure is given as wall time and as CPU time of all threads; on a
# machine shared with other work the CPU figures are the steadier ones.
set -eu

BUILD=${1:?usage: decode_bench.sh <build dir> [repeat]}
REPEAT=${2:-10}
BENCH_DIR="$BUILD/bench/image"
CAMERA=${QUILLOT_BENCH_CAMERA_JPEG:-/work/shared/fixtures/jpeg/camera/mirrorless-g_24mp.jpg}
export QUILLOT_DATA_DIR="${QUILLOT_DATA_DIR:-$BUILD/share/quillot}"

for tool in "$BENCH_DIR/bench_image" "$BENCH_DIR/bench_decode_requests"; do
  [ -x "$tool" ] || { echo "missing $tool (build bench_image and bench_decode_requests)" >&2; exit 1; }
done
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail not found" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillot-decode-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

SYNTH="$WORK/synthetic_6000x4000_q92.jpg"
"$BENCH_DIR/bench_decode_requests" make-jpeg "$SYNTH" 6000 4000 92
# A phone-like photograph: 12 megapixels (4032x3024) carrying a wide-gamut
# embedded profile (the engine's Adobe RGB), so the decode converts colours.
PHONE="$WORK/phone_4032x3024_wide.jpg"
"$BENCH_DIR/bench_decode_requests" make-jpeg "$WORK/phone_plain.jpg" 4032 3024 90
vips copy "$WORK/phone_plain.jpg" "$PHONE[Q=90,profile=$QUILLOT_DATA_DIR/profiles/AdobeRGB1998.icc]"
set -- "$SYNTH" "$PHONE"
[ -f "$CAMERA" ] && set -- "$@" "$CAMERA"

echo "== DecodeImage through one renderhost (max size 2000, $REPEAT requests each)"
"$BENCH_DIR/bench_decode_requests" requests --repeat "$REPEAT" --max 2000 --workdir "$WORK" "$@" \
  | tee "$WORK/requests.txt"

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

echo "== vipsthumbnail -s 2000 (median of $REPEAT runs)"
: > "$WORK/vips.txt"
for photo in "$@"; do
  : > "$WORK/vips_runs.txt"
  i=0
  while [ $i -lt "$REPEAT" ]; do
    # wall seconds, user + system seconds
    /usr/bin/time -f '%e %U %S' -a -o "$WORK/vips_runs.txt" \
      vipsthumbnail -s 2000 -o "$WORK/thumb_%s.v" "$photo"
    i=$((i + 1))
  done
  wall=$(awk '{print $1 * 1000}' "$WORK/vips_runs.txt" | median)
  cpu=$(awk '{print ($2 + $3) * 1000}' "$WORK/vips_runs.txt" | median)
  echo "vipsthumbnail $(basename "$photo"): median $wall ms, cpu $cpu ms" | tee -a "$WORK/vips.txt"
done

echo "== in-process: libjpeg 1/2-scale decode, GaussianBlur r10 vs vips gaussblur 10"
JPEG_ARGS=""
for photo in "$@"; do JPEG_ARGS="$JPEG_ARGS --jpeg=$photo"; done
# shellcheck disable=SC2086
"$BENCH_DIR/bench_image" $JPEG_ARGS --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true | tee "$WORK/inproc.txt"

field() { sed -n "s/.*$1 \([0-9.]*\) ms.*/\1/p"; }
echo "== ratios: wall (cpu) [goal]"
for photo in "$@"; do
  name=$(basename "$photo")
  line=$(grep "DecodeImage $name " "$WORK/requests.txt")
  d=$(echo "$line" | field median); dc=$(echo "$line" | field cpu)
  line=$(grep "vipsthumbnail $name:" "$WORK/vips.txt")
  v=$(echo "$line" | field median); vc=$(echo "$line" | field cpu)
  j=$(grep "LibjpegHalfDecode/$name.*_median" "$WORK/inproc.txt" | awk '{print $2}')
  jc=$(grep "LibjpegHalfDecode/$name.*_median" "$WORK/inproc.txt" | awk '{print $4}')
  awk -v n="$name" -v d="$d" -v dc="$dc" -v j="$j" -v jc="$jc" -v v="$v" -v vc="$vc" 'BEGIN {
    printf "%s: DecodeImage / libjpeg 1/2 = %.2f (%.2f) [<= 1.7]; DecodeImage / vipsthumbnail = %.2f (%.2f) [<= 0.6]\n",
      n, d / j, dc / jc, d / v, dc / vc }'
done
b=$(grep "GaussianBlur/2000x1333/r10.*_median" "$WORK/inproc.txt" | awk '{print $2}')
bc=$(grep "GaussianBlur/2000x1333/r10.*_median" "$WORK/inproc.txt" | awk '{print $4}')
v=$(grep "VipsGaussBlur/2000x1333/sigma10.*_median" "$WORK/inproc.txt" | awk '{print $2}')
vc=$(grep "VipsGaussBlur/2000x1333/sigma10.*_median" "$WORK/inproc.txt" | awk '{print $4}')
awk -v b="$b" -v bc="$bc" -v v="$v" -v vc="$vc" \
  'BEGIN { printf "GaussianBlur / vips gaussblur = %.2f (%.2f) [<= 1.5]\n", b / v, bc / vc }'
grep "peak RSS" "$WORK/requests.txt" | sed 's/$/ [goal <= 80 MB]/'
