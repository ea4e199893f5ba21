#!/usr/bin/env bash
# PrintPage of one 24-megapixel photograph (6000 x 4000) placed borderless on
# A4 at 720 dpi (the invented PX-820 model, Standard quality) on the folder
# spooler, timed against a libvips command chain that does the comparable
# work (transform to the media profile, turn, nearest resize to the sheet,
# crop, write raw), in the same run. 8- and 16-bit prints of the JPEG, and
# a real 16-bit photograph: the JPEG's pixels as an uncompressed 16-bit TIFF
# (made with vips, as large as the JPEG), printed at 16 bits against its
# 8-bit twin printed at 8. Peak resident memory and CPU time of each print
# (client and the engine it ran) from /usr/bin/time.
#
#   bench/print/print_bench.sh BUILD_DIR [PHOTO.jpg]
#
# ROUNDS (default 3) rounds, each printing every case once in turn; the
# figures are medians over the rounds, the 16/8 ratios are taken per round.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?build folder}" && pwd)"
PHOTO="${2:-$ROOT/../shared/fixtures/jpeg/camera/mirrorless-g_24mp.jpg}"
ROUNDS="${ROUNDS:-3}"
CLI="$BUILD/tools/cli/quillot-cli"
WORK="$(mktemp -d)"
trap 'rm -rf -- "$WORK"' EXIT
export QUILLOT_SPOOLER="folder:$WORK/spooler" TMPDIR="$WORK/tmp" QUILLOT_DATA_DIR="$BUILD/share/quillot"
# QUILLOT_BENCH_RENDERHOST runs another engine binary (an earlier build, to compare).
export QUILLOT_RENDERHOST="${QUILLOT_BENCH_RENDERHOST:-$BUILD/engine/renderhost/renderhost}"
mkdir -p "$WORK/spooler" "$WORK/tmp" "$WORK/vex"
printf '{"queues":[{"name":"Bench","driver":"Pellion PX-820 Series","default":true,"output":"out"}]}\n' \
  >"$WORK/spooler/queues.json"
now() { date +%s.%N; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# The same pixels as 8- and 16-bit TIFF files, without compression.
vips colourspace "$PHOTO" "$WORK/photo16.tif" rgb16
vips colourspace "$PHOTO" "$WORK/photo8.tif" srgb

# decode NAME PATH: DecodeImage writes NAME.exif.json (with the photograph's
# bits per colour) and NAME.size (width height).
decode() {
  "$CLI" --timeout 120 DecodeImage "{\"JKEY_ORIGINAL_IMAGE_PATH\":\"$2\",\"JKEY_RAW_MAX_SIZE\":2000,\"JKEY_COLOR_RAW_IMAGE_PATH\":\"$WORK/$1.c.raw\",\"JKEY_GRAY_RAW_IMAGE_PATH\":\"$WORK/$1.g.raw\",\"JKEY_DST_RAW_IMAGE_PATH\":\"$WORK/$1.p.raw\",\"JKEY_EXIF_JSON_PATH\":\"$WORK/$1.exif.json\"}" >"$WORK/$1.decode.log"
  local w h
  w=$(grep -o '"JKEY_RAW_IMAGE_WIDTH": *[0-9]*' "$WORK/$1.decode.log" | grep -o '[0-9]*$')
  h=$(grep -o '"JKEY_RAW_IMAGE_HEIGHT": *[0-9]*' "$WORK/$1.decode.log" | grep -o '[0-9]*$')
  echo "$w $h" >"$WORK/$1.size"
}
decode jpeg "$PHOTO"
decode tiff16 "$WORK/photo16.tif"
decode tiff8 "$WORK/photo8.tif"
"$CLI" --timeout 300 CreatePrintSettingList "{\"JKEY_PRINTER_CHANGED_PARAM\":0,\"JKEY_PRINTER_VEX_FOLDER\":\"$WORK/vex\",\"JKEY_PRINTER_JSON_PATH\":\"$WORK/settings.json\",\"JKEY_PRINTER_TARGETRESOLUTION\":360}" >/dev/null

# page CASE SOURCE NAME BITS: the page document of CASE, A4 in 1/360 inch,
# the photograph turned to portrait and covering the sheet; the EXIF
# document says BITS bits per colour.
page() {
  local exif="$WORK/$1.exif.json" w h
  python3 -c 'import json, sys
d = json.load(open(sys.argv[1]))
d["JKEY_EXIF_BITS_PER_COLOR"] = sys.argv[2]
json.dump(d, open(sys.argv[3], "w"))' "$WORK/$3.exif.json" "$4" "$exif"
  read -r w h <"$WORK/$3.size"
  printf '{"JKEY_PAGE_LAYOUT_TYPE":0,"JKEY_PAGE_COLOR_TYPE":3,"JKEY_CM_OUT_PROFILE_PATH":"%s","JKEY_CM_RENDERING_INTENT":2,' \
    "$BUILD/share/quillot/drivers/3/profiles/PX820_PremiumGlossy.icc"
  printf '"JKEY_PAGE_PAPER_WIDTH":2976,"JKEY_PAGE_PAPER_HEIGHT":4209,"JKEY_PAGE_LANDSCAPE":false,'
  printf '"JKEY_PRINTER_PAPERINFO":{"JKEY_PRINTER_PAPER_MARGIN_LEFT":0,"JKEY_PRINTER_PAPER_MARGIN_TOP":0,"JKEY_PRINTER_PAPER_MARGIN_RIGHT":0,"JKEY_PRINTER_PAPER_MARGIN_BOTTOM":0},'
  printf '"JKEY_PAGE_PRINT_BACK":false,"JKEY_PAGE_PRINT_FRAME_LINE":false,"JKEY_PAGE_IMAGE_LAYOUT_LIST":[{'
  printf '"JKEY_IMAGE_LOCATION_X":0,"JKEY_IMAGE_LOCATION_Y":0,"JKEY_IMAGE_LOCATION_WIDTH":2976,"JKEY_IMAGE_LOCATION_HEIGHT":4464,"JKEY_IMAGE_ROTATION":90,'
  printf '"JKEY_IMAGE_IMAGE":{"JKEY_ORIGINAL_IMAGE_PATH":"%s","JKEY_DST_RAW_IMAGE_PATH":"%s","JKEY_EXIF_JSON_PATH":"%s","JKEY_RAW_IMAGE_WIDTH":%s,"JKEY_RAW_IMAGE_HEIGHT":%s}}]}\n' \
    "$2" "$WORK/$3.p.raw" "$exif" "$w" "$h"
}
CASES="jpeg8 jpeg16 tiff8 tiff16"
page jpeg8 "$PHOTO" jpeg 8 >"$WORK/jpeg8.json"
page jpeg16 "$PHOTO" jpeg 16 >"$WORK/jpeg16.json"
page tiff8 "$WORK/photo8.tif" tiff8 8 >"$WORK/tiff8.json"
page tiff16 "$WORK/photo16.tif" tiff16 16 >"$WORK/tiff16.json"

# print CASE ROUND: appends "wall cpu peak-KiB" to CASE.runs.
print() {
  rm -rf "$WORK/spooler/out"
  local t0; t0=$(now)
  # Polled every 10 ms so the end of the job is seen when it happens, not up
  # to one default poll interval (200 ms) later.
  /usr/bin/time -f "%U %S %M" -o "$WORK/$1.time" "$CLI" --timeout 600 --interval 10 PrintPage \
    "{\"JKEY_PAGE_JSON_PATH\":\"$WORK/$1.json\",\"JKEY_PRINTER_VEX_FOLDER\":\"$WORK/vex\",\"JKEY_PRINTER_CURRENTSET\":{\"JKEY_PRINTER_QUEUE_NAME\":\"Bench\",\"JKEY_PRINTER_PAPER_SIZE_ID\":1,\"JKEY_PRINTER_MEDIA_ID\":9,\"JKEY_PRINTER_QUALITY_ID\":3,\"JKEY_PRINTER_BORDER_TYPE\":1}}" >"$WORK/$1.log"
  local wall; wall=$(echo "$(now) - $t0" | bc)
  awk -v w="$wall" '{printf "%s %.3f %s\n", w, $1 + $2, $3}' "$WORK/$1.time" >>"$WORK/$1.runs"
  [ "$2" = 1 ] && stat -c "$1 document: %s bytes" "$WORK"/spooler/out/*.pwg
  return 0
}
vipschain() {
  local t0; t0=$(now)
  vips icc_transform "$PHOTO" "$WORK/t1.v" "$BUILD/share/quillot/drivers/3/profiles/PX820_PremiumGlossy.icc" --intent relative
  vips rot "$WORK/t1.v" "$WORK/t2.v" d90
  vips resize "$WORK/t2.v" "$WORK/t3.v" 1.4883 --kernel nearest
  vips crop "$WORK/t3.v" "$WORK/t4.v" 0 255 5953 8419
  vips rawsave "$WORK/t4.v" "$WORK/page.raw"
  echo "$(now) - $t0" | bc >>"$WORK/vips.runs"
}
for round in $(seq 1 "$ROUNDS"); do
  for c in $CASES; do print "$c" "$round"; done
  vipschain
done

col() { awk -v k="$2" '{print $k}' "$WORK/$1.runs" | median; }
for c in $CASES; do
  echo "PrintPage $c: median $(col "$c" 1) s wall, $(col "$c" 2) s CPU, peak RSS $(col "$c" 3) KB (client and the engine it ran)"
done
echo "vips chain: median $(median <"$WORK/vips.runs") s"
# ratio A B: per-round wall (CPU) ratios of case A to case B.
ratio() {
  paste -d' ' "$WORK/$1.runs" "$WORK/$2.runs" | awk '{printf "%.2f (%.2f) ", $1 / $4, $2 / $5}'
}
echo "ratio jpeg8 / vips, per round: $(paste -d' ' "$WORK/jpeg8.runs" "$WORK/vips.runs" | awk '{printf "%.2f ", $1 / $4}')"
echo "16-bit / 8-bit, wall (CPU) per round [goal <= 1.4]:"
echo "  JPEG printed at 16 bits / at 8 bits: $(ratio jpeg16 jpeg8)"
echo "  16-bit TIFF / its 8-bit twin:        $(ratio tiff16 tiff8)"
