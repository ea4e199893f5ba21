#!/usr/bin/env bash
# PrintPage of one 24-megapixel photograph (6000 x 4000) placed borderless on
# A4 at 720 dpi (the invented PX-820 model, Standard quality) on the folder
# spooler, timed against a libvips command chain that does the comparable
# work (transform to the media profile, turn, nearest resize to the sheet,
# crop, write raw), in the same run. 8- and 16-bit prints; peak resident
# memory of the engine from /usr/bin/time.
#
#   bench/print/print_bench.sh BUILD_DIR [PHOTO.jpg]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:?build folder}" && pwd)"
PHOTO="${2:-$ROOT/../shared/fixtures/jpeg/camera/mirrorless-g_24mp.jpg}"
CLI="$BUILD/tools/cli/quillot-cli"
WORK="$(mktemp -d)"
trap 'rm -rf -- "$WORK"' EXIT
export QUILLOT_SPOOLER="folder:$WORK/spooler" TMPDIR="$WORK/tmp" QUILLOT_DATA_DIR="$BUILD/share/quillot"
export QUILLOT_RENDERHOST="$BUILD/engine/renderhost/renderhost"
mkdir -p "$WORK/spooler" "$WORK/tmp" "$WORK/vex"
printf '{"queues":[{"name":"Bench","driver":"Pellion PX-820 Series","default":true,"output":"out"}]}\n' \
  >"$WORK/spooler/queues.json"
now() { date +%s.%N; }

"$CLI" --timeout 120 DecodeImage "{\"JKEY_ORIGINAL_IMAGE_PATH\":\"$PHOTO\",\"JKEY_RAW_MAX_SIZE\":2000,\"JKEY_COLOR_RAW_IMAGE_PATH\":\"$WORK/c.raw\",\"JKEY_GRAY_RAW_IMAGE_PATH\":\"$WORK/g.raw\",\"JKEY_DST_RAW_IMAGE_PATH\":\"$WORK/p.raw\",\"JKEY_EXIF_JSON_PATH\":\"$WORK/exif.json\"}" >"$WORK/decode.log"
W=$(grep -o '"JKEY_RAW_IMAGE_WIDTH": *[0-9]*' "$WORK/decode.log" | grep -o '[0-9]*$')
H=$(grep -o '"JKEY_RAW_IMAGE_HEIGHT": *[0-9]*' "$WORK/decode.log" | grep -o '[0-9]*$')
"$CLI" --timeout 300 CreatePrintSettingList "{\"JKEY_PRINTER_CHANGED_PARAM\":0,\"JKEY_PRINTER_VEX_FOLDER\":\"$WORK/vex\",\"JKEY_PRINTER_JSON_PATH\":\"$WORK/settings.json\",\"JKEY_PRINTER_TARGETRESOLUTION\":360}" >/dev/null

# A4 in 1/360 inch, the photograph turned to portrait and covering the sheet.
page() {  # bits
  if [ "$1" = 16 ]; then sed 's/}$/,"JKEY_EXIF_BITS_PER_COLOR":"16"}/' "$WORK/exif.json" >"$WORK/exif16.json"; fi
  local exif="$WORK/exif.json"; [ "$1" = 16 ] && exif="$WORK/exif16.json"
  printf '{"JKEY_PAGE_LAYOUT_TYPE":0,"JKEY_PAGE_COLOR_TYPE":3,"JKEY_CM_OUT_PROFILE_PATH":"%s","JKEY_CM_RENDERING_INTENT":2,' \
    "$BUILD/share/quillot/drivers/3/profiles/PX820_PremiumGlossy.icc"
  printf '"JKEY_PAGE_PAPER_WIDTH":2976,"JKEY_PAGE_PAPER_HEIGHT":4209,"JKEY_PAGE_LANDSCAPE":false,'
  printf '"JKEY_PRINTER_PAPERINFO":{"JKEY_PRINTER_PAPER_MARGIN_LEFT":0,"JKEY_PRINTER_PAPER_MARGIN_TOP":0,"JKEY_PRINTER_PAPER_MARGIN_RIGHT":0,"JKEY_PRINTER_PAPER_MARGIN_BOTTOM":0},'
  printf '"JKEY_PAGE_PRINT_BACK":false,"JKEY_PAGE_PRINT_FRAME_LINE":false,"JKEY_PAGE_IMAGE_LAYOUT_LIST":[{'
  printf '"JKEY_IMAGE_LOCATION_X":0,"JKEY_IMAGE_LOCATION_Y":0,"JKEY_IMAGE_LOCATION_WIDTH":2976,"JKEY_IMAGE_LOCATION_HEIGHT":4464,"JKEY_IMAGE_ROTATION":90,'
  printf '"JKEY_IMAGE_IMAGE":{"JKEY_ORIGINAL_IMAGE_PATH":"%s","JKEY_DST_RAW_IMAGE_PATH":"%s","JKEY_EXIF_JSON_PATH":"%s","JKEY_RAW_IMAGE_WIDTH":%s,"JKEY_RAW_IMAGE_HEIGHT":%s}}]}\n' \
    "$PHOTO" "$WORK/p.raw" "$exif" "$W" "$H"
}
print() {  # bits
  page "$1" >"$WORK/page$1.json"
  rm -rf "$WORK/spooler/out"
  local t0; t0=$(now)
  # Polled every 10 ms so the end of the job is seen when it happens, not up
  # to one default poll interval (200 ms) later.
  /usr/bin/time -f "%M" -o "$WORK/rss$1" "$CLI" --timeout 600 --interval 10 PrintPage \
    "{\"JKEY_PAGE_JSON_PATH\":\"$WORK/page$1.json\",\"JKEY_PRINTER_VEX_FOLDER\":\"$WORK/vex\",\"JKEY_PRINTER_CURRENTSET\":{\"JKEY_PRINTER_QUEUE_NAME\":\"Bench\",\"JKEY_PRINTER_PAPER_SIZE_ID\":1,\"JKEY_PRINTER_MEDIA_ID\":9,\"JKEY_PRINTER_QUALITY_ID\":3,\"JKEY_PRINTER_BORDER_TYPE\":1}}" >"$WORK/print$1.log"
  echo "$(now) - $t0" | bc
}
t8=$(print 8); ls -l "$WORK"/spooler/out/*.pwg | awk '{print "8-bit document:", $5, "bytes"}'
t16=$(print 16); ls -l "$WORK"/spooler/out/*.pwg | awk '{print "16-bit document:", $5, "bytes"}'
t0=$(now)
vips icc_transform "$PHOTO" "$WORK/t1.v" "$BUILD/share/quillot/drivers/3/profiles/PX820_PremiumGlossy.icc" --intent relative
vips rot "$WORK/t1.v" "$WORK/t2.v" d90
vips resize "$WORK/t2.v" "$WORK/t3.v" 1.4883 --kernel nearest
vips crop "$WORK/t3.v" "$WORK/t4.v" 0 255 5953 8419
vips rawsave "$WORK/t4.v" "$WORK/page.raw"
tv=$(echo "$(now) - $t0" | bc)
echo "PrintPage 8-bit: ${t8} s, peak RSS $(cat "$WORK/rss8") KB (client and the engine it ran)"
echo "PrintPage 16-bit: ${t16} s, peak RSS $(cat "$WORK/rss16") KB"
echo "vips chain: ${tv} s"
echo "ratio 8-bit / vips: $(echo "scale=2; $t8 / $tv" | bc)   16-bit / 8-bit: $(echo "scale=2; $t16 / $t8" | bc)"
