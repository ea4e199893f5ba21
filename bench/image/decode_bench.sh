#!/bin/sh
# Decode and blur measurements in one run.
#
#   bench/image/decode_bench.sh <build dir> [rounds]
#
# DecodeImage (JKEY_RAW_MAX_SIZE 2000) through one long-running renderhost
# against vipsthumbnail -s 2000 given the same photographs as one batch in
# one process (its start-up paid once, as the engine's is). Both take the
# photographs in turn over several rounds, and the ratio is taken per round
# and photograph; vipsthumbnail's time per photograph is its own report
# (--vips-progress "done in"). The batches run one after the other, so a
# change of load between them moves the ratios; the same comparison is
# therefore also made pairwise: each request is followed at once by
# libvips' thumbnail of the same photograph in the bench's own process
# (vips_thumbnail and a .v file, what vipsthumbnail does per file), with the
# CPU time of both. Also the peak RSS of the renderhost,
# libjpeg's own 1/2-scale decode of the same files and GaussianBlur radius
# 10 against libvips' gaussblur on 2000x1333 pixels.
# The photographs: a generated 12 MP phone photograph (4032x3024, 4:2:0,
# quality 90) with an embedded Display P3 profile, so the decode converts
# colours; a generated 6000x4000 quality-92 JPEG; and, when present, the
# shared 24 MP camera sample (QUILLOT_BENCH_CAMERA_JPEG overrides its path).
# Wall times are per request; CPU times are of all threads. On a machine
# shared with other work the CPU figures are the steadier ones.
set -eu

BUILD=${1:?usage: decode_bench.sh <build dir> [rounds]}
ROUNDS=${2:-7}
BENCH_DIR="$BUILD/bench/image"
CAMERA=${QUILLOT_BENCH_CAMERA_JPEG:-/work/shared/fixtures/jpeg/camera/mirrorless-g_24mp.jpg}
export QUILLOT_DATA_DIR="${QUILLOT_DATA_DIR:-$BUILD/share/quillot}"

for tool in "$BENCH_DIR/bench_image" "$BENCH_DIR/bench_decode_requests"; do
  [ -x "$tool" ] || { echo "missing $tool (build bench_image and bench_decode_requests)" >&2; exit 1; }
done
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail not found" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quillot-decode-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

"$BENCH_DIR/bench_decode_requests" make-p3-profile "$WORK/DisplayP3.icc"
PHONE="$WORK/phone_4032x3024_p3.jpg"
"$BENCH_DIR/bench_decode_requests" make-jpeg "$PHONE" 4032 3024 90 "$WORK/DisplayP3.icc"
SYNTH="$WORK/synthetic_6000x4000_q92.jpg"
"$BENCH_DIR/bench_decode_requests" make-jpeg "$SYNTH" 6000 4000 92
set -- "$PHONE" "$SYNTH"
[ -f "$CAMERA" ] && set -- "$CAMERA" "$@"

echo "== DecodeImage through one renderhost (max size 2000, $ROUNDS rounds)"
# QUILLOT_BENCH_RENDERHOST runs another engine binary (an earlier build, to compare).
"$BENCH_DIR/bench_decode_requests" requests ${QUILLOT_BENCH_RENDERHOST:+--renderhost "$QUILLOT_BENCH_RENDERHOST"} \
  --rounds "$ROUNDS" --max 2000 --workdir "$WORK" --vips "$@" >"$WORK/requests.txt"
grep -v -e '^round ' -e '^warm-up ' -e '^vips ' "$WORK/requests.txt"

# One vipsthumbnail for the whole batch: a warm-up pass, then the rounds.
# Every entry is a link of its own, so no result comes from libvips'
# operation cache.
echo "== vipsthumbnail -s 2000, one process, $ROUNDS rounds"
mkdir "$WORK/batch"
: >"$WORK/batch.txt"
r=0
while [ $r -le "$ROUNDS" ]; do
  for photo in "$@"; do
    link="$WORK/batch/r${r}_$(basename "$photo")"
    ln -s "$photo" "$link"
    echo "$r $(basename "$photo")" >>"$WORK/batch.txt"
  done
  r=$((r + 1))
done
# shellcheck disable=SC2046
/usr/bin/time -f '%e %U %S' -o "$WORK/vips_time.txt" vipsthumbnail --vips-progress -s 2000 \
  -o "$WORK/thumb_%s.v" $(awk -v d="$WORK/batch" '{print d "/r" $1 "_" $2}' "$WORK/batch.txt") \
  2>&1 | tr '\r' '\n' | sed -n 's/.* done in \([0-9.]*\)s.*/\1/p' >"$WORK/vips_done.txt"
[ "$(wc -l <"$WORK/vips_done.txt")" -eq "$(wc -l <"$WORK/batch.txt")" ] ||
  { echo "vipsthumbnail did not report every photograph" >&2; exit 1; }
# round photo vips-ms, without the warm-up pass
paste -d' ' "$WORK/batch.txt" "$WORK/vips_done.txt" | awk '$1 > 0 {print $1, $2, $3 * 1000}' \
  >"$WORK/vips.txt"
vips_cpu=$(awk '{print ($2 + $3) * 1000}' "$WORK/vips_time.txt")
engine_cpu=$(grep -E '^(round|warm-up) ' "$WORK/requests.txt" | sed 's/.* cpu \([0-9.]*\) ms$/\1/' |
  awk '{s += $1} END {print s}')

echo "== in-process: libjpeg 1/2-scale decode, GaussianBlur r10 vs vips gaussblur 10"
JPEG_ARGS=""
for photo in "$@"; do JPEG_ARGS="$JPEG_ARGS --jpeg=$photo"; done
# shellcheck disable=SC2086
"$BENCH_DIR/bench_image" $JPEG_ARGS --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true | tee "$WORK/inproc.txt"

# ratios NAME FILE: per-round ratios of the "round R NAME: X ms" lines of
# requests.txt to the "R NAME X" lines of FILE, with median and range.
ratios() {
  sed -n "s/^round \([0-9]*\) $1: \([0-9.]*\) ms.*/\1 \2/p" "$WORK/requests.txt" >"$WORK/e.txt"
  awk -v n="$1" '$2 == n {print $1, $3}' "$2" >"$WORK/v.txt"
  join "$WORK/e.txt" "$WORK/v.txt" | awk -v n="$1" '
    { r[NR] = $2 / $3; line = line sprintf(" %.2f", r[NR]); if (r[NR] <= 0.6) met++ }
    END {
      for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
      printf "%s: median %.2f (%.2f-%.2f), %d of %d rounds <= 0.6; per round:%s\n",
        n, r[int((NR + 1) / 2)], r[1], r[NR], met, NR, line }'
}
sed -n 's/^vips \([0-9]*\) \(.*\): \([0-9.]*\) ms, cpu \([0-9.]*\) ms$/\1 \2 \3 \4/p' \
  "$WORK/requests.txt" | awk '$1 > 0' >"$WORK/paired.txt"
echo "== DecodeImage / vips_thumbnail, paired request by request, wall [goal <= 0.6]"
for photo in "$@"; do ratios "$(basename "$photo")" "$WORK/paired.txt"; done
for photo in "$@"; do
  name=$(basename "$photo")
  sed -n "s/^round [0-9]* $name: .* cpu \([0-9.]*\) ms$/\1/p" "$WORK/requests.txt" |
    awk -v n="$name" -v v="$(awk -v n="$name" '$2 == n {s += $4} END {print s}' "$WORK/paired.txt")" \
      '{s += $1} END {printf "%s CPU: DecodeImage %.0f ms, vips_thumbnail %.0f ms over the rounds: %.2f\n", n, s, v, s / v}'
done
echo "== DecodeImage / vipsthumbnail (one process, the whole batch), wall [goal <= 0.6]"
for photo in "$@"; do ratios "$(basename "$photo")" "$WORK/vips.txt"; done
awk -v e="$engine_cpu" -v v="$vips_cpu" 'BEGIN {
  printf "CPU of the whole batch with its warm-up pass: DecodeImage %.0f ms, vipsthumbnail %.0f ms (with its start-up): %.2f\n", e, v, e / v }'

field() { sed -n "s/.*$1 \([0-9.]*\) ms.*/\1/p"; }
echo "== DecodeImage / libjpeg 1/2 decode, wall (cpu) [<= 1.7]"
for photo in "$@"; do
  name=$(basename "$photo")
  line=$(grep "DecodeImage $name " "$WORK/requests.txt")
  d=$(echo "$line" | field median); dc=$(echo "$line" | field cpu)
  j=$(grep "LibjpegHalfDecode/$name.*_median" "$WORK/inproc.txt" | awk '{print $2}')
  jc=$(grep "LibjpegHalfDecode/$name.*_median" "$WORK/inproc.txt" | awk '{print $4}')
  awk -v n="$name" -v d="$d" -v dc="$dc" -v j="$j" -v jc="$jc" 'BEGIN {
    printf "%s: %.2f (%.2f)\n", n, d / j, dc / jc }'
done
b=$(grep "GaussianBlur/2000x1333/r10.*_median" "$WORK/inproc.txt" | awk '{print $2}')
bc=$(grep "GaussianBlur/2000x1333/r10.*_median" "$WORK/inproc.txt" | awk '{print $4}')
v=$(grep "VipsGaussBlur/2000x1333/sigma10.*_median" "$WORK/inproc.txt" | awk '{print $2}')
vc=$(grep "VipsGaussBlur/2000x1333/sigma10.*_median" "$WORK/inproc.txt" | awk '{print $4}')
awk -v b="$b" -v bc="$bc" -v v="$v" -v vc="$vc" \
  'BEGIN { printf "GaussianBlur / vips gaussblur = %.2f (%.2f) [<= 1.5]\n", b / v, bc / vc }'
grep "peak RSS" "$WORK/requests.txt" | sed 's/$/ [goal <= 80 MB]/'
