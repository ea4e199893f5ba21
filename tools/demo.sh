#!/usr/bin/env bash
# A short scripted session against renderhost on its embedded defaults (the
# folder spooler, an empty registry, no network): prints every decoded reply
# and leaves the files the engine wrote in the output folder.
#
#   tools/demo.sh [BUILD_DIR]
#
# BUILD_DIR defaults to ./build. Outputs go to $QUILLOT_DEMO_OUT, else
# out/demo in the source tree; the folder is recreated on every run.
# Commands that this build does not provide yet get "no reply" and the demo
# goes on; it fails only when the build itself is missing.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd)" || {
  echo "demo: build folder ${1:-$ROOT/build} not found; build first (tools/dev.sh build)" >&2
  exit 1
}
CLI="$BUILD/tools/cli/quillot-cli"
ENGINE="$BUILD/engine/renderhost/renderhost"
RAWTOPNG="$BUILD/tools/rawtopng/rawtopng"
OUT="${QUILLOT_DEMO_OUT:-$ROOT/out/demo}"
MARK=".quillot-demo"

for program in "$CLI" "$ENGINE"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; build first (tools/dev.sh build)" >&2
    exit 1
  fi
done

# Only a folder this script made (it carries the marker) is ever removed.
if [ -e "$OUT" ]; then
  if [ -f "$OUT/$MARK" ]; then
    rm -rf -- "$OUT"
  elif [ -n "$(ls -A -- "$OUT" 2>/dev/null)" ]; then
    echo "demo: $OUT exists and was not made by this demo; choose another QUILLOT_DEMO_OUT" >&2
    exit 1
  fi
fi
mkdir -p "$OUT/spooler" "$OUT/tmp" "$OUT/decoded" || exit 1
touch "$OUT/$MARK"

# The engine's embedded defaults: a folder spooler with no queues instead of
# a print server, a registry file that does not exist (an empty registry), its
# own data folder of this build, temporary files kept inside the output folder.
export QUILLOT_RENDERHOST="$ENGINE"
export QUILLOT_SPOOLER="folder:$OUT/spooler"
export QUILLOT_REGISTRY="$OUT/registry.json"
export TMPDIR="$OUT/tmp"
if [ -d "$BUILD/share/quillot" ]; then export QUILLOT_DATA_DIR="$BUILD/share/quillot"; fi

section() { printf '\n== %s ==\n' "$*"; }

# JSON string literal of a path (the demo's own paths: no control characters).
json_string() {
  local s="${1//\\/\\\\}"
  printf '"%s"' "${s//\"/\\\"}"
}

# --- a sample photograph -------------------------------------------------
section "sample photograph"
PHOTO="$OUT/sample.jpg"
if command -v vips >/dev/null 2>&1 &&
  vips xyz "$OUT/tmp/xyz.v" 1200 800 &&
  vips linear "$OUT/tmp/xyz.v" "$OUT/tmp/rg.v" "0.2125 0.31875" "0 0" --uchar &&
  vips bandjoin_const "$OUT/tmp/rg.v" "$OUT/tmp/rgb.v" 96 &&
  vips copy "$OUT/tmp/rgb.v" "$PHOTO[Q=90]" --interpretation srgb; then
  rm -f "$OUT"/tmp/*.v
  echo "made $PHOTO (1200 x 800, a colour ramp)"
else
  PHOTO=""
  echo "vips (package libvips-tools) is not available: no sample photograph, DecodeImage is skipped"
fi

# --- the scripted session --------------------------------------------------
SESSION="$OUT/session.txt"
{
  echo "# progress of the background job before any job has run"
  echo "ProgressForPrintPage {\"JKEY_PRINTER_FUNC_CANCEL\":false}"
  echo "# the file types the engine can open"
  echo "ImageTypes {\"JKEY_IMAGE_TYPES_FILE_PATH\":$(json_string "$OUT/image-types.json")}"
  echo "# the installed colour profiles"
  echo "CreateProfileList {\"JKEY_ICC_LIST_FILE_PATH\":$(json_string "$OUT/profiles.json")}"
  if [ -n "$PHOTO" ]; then
    echo "# decode the sample: colour, gray and preview raw files, EXIF document, profile"
    printf 'DecodeImage {"JKEY_ORIGINAL_IMAGE_PATH":%s,"JKEY_RAW_MAX_SIZE":800,' \
      "$(json_string "$PHOTO")"
    printf '"JKEY_COLOR_RAW_IMAGE_PATH":%s,"JKEY_GRAY_RAW_IMAGE_PATH":%s,' \
      "$(json_string "$OUT/decoded/color.raw")" "$(json_string "$OUT/decoded/gray.raw")"
    printf '"JKEY_DST_RAW_IMAGE_PATH":%s,"JKEY_EXIF_JSON_PATH":%s}\n' \
      "$(json_string "$OUT/decoded/color.raw")" "$(json_string "$OUT/decoded/exif.json")"
    echo "# a page placing the decoded photograph twice, drawn as a 400-pixel thumbnail"
    echo "CreateThumbnail {\"JKEY_PAGE_JSON_PATH\":$(json_string "$OUT/thumbnail-page.json")}"
  fi
} >"$SESSION"
if [ -n "$PHOTO" ]; then
  # A3-like landscape page in page units: the photograph whole on the left,
  # turned a quarter and cropped on the right; gray background, frame lines.
  {
    printf '{"JKEY_PAGE_LAYOUT_TYPE":0,"JKEY_PAGE_COLOR_TYPE":0,'
    printf '"JKEY_PAGE_PAPER_WIDTH":4200,"JKEY_PAGE_PAPER_HEIGHT":2970,"JKEY_PAGE_LANDSCAPE":false,'
    printf '"JKEY_PRINTER_PAPERINFO":{"JKEY_PRINTER_PAPER_MARGIN_LEFT":50,"JKEY_PRINTER_PAPER_MARGIN_TOP":50,'
    printf '"JKEY_PRINTER_PAPER_MARGIN_RIGHT":50,"JKEY_PRINTER_PAPER_MARGIN_BOTTOM":50},'
    printf '"JKEY_PAGE_MARGIN_LEFT":200,"JKEY_PAGE_MARGIN_TOP":200,"JKEY_PAGE_MARGIN_RIGHT":200,'
    printf '"JKEY_PAGE_MARGIN_BOTTOM":200,"JKEY_PAGE_PRINT_BACK":true,"JKEY_PAGE_BACK_COLOR":14737632,'
    printf '"JKEY_PAGE_PRINT_FRAME_LINE":false,"JKEY_PAGE_IMAGE_LAYOUT_LIST":['
    printf '{"JKEY_IMAGE_LOCATION_X":0,"JKEY_IMAGE_LOCATION_Y":300,"JKEY_IMAGE_LOCATION_WIDTH":2100,'
    printf '"JKEY_IMAGE_LOCATION_HEIGHT":1400,"JKEY_IMAGE_ROTATION":0,"JKEY_IMAGE_IMAGE":{'
    printf '"JKEY_DST_RAW_IMAGE_PATH":%s,"JKEY_EXIF_JSON_PATH":%s}},' \
      "$(json_string "$OUT/decoded/color.raw")" "$(json_string "$OUT/decoded/exif.json")"
    printf '{"JKEY_IMAGE_LOCATION_X":2300,"JKEY_IMAGE_LOCATION_Y":0,"JKEY_IMAGE_LOCATION_WIDTH":1400,'
    printf '"JKEY_IMAGE_LOCATION_HEIGHT":2000,"JKEY_IMAGE_ROTATION":90,"JKEY_IMAGE_TRIMMING_TOP":100,'
    printf '"JKEY_IMAGE_IMAGE":{"JKEY_DST_RAW_IMAGE_PATH":%s,"JKEY_EXIF_JSON_PATH":%s}}],' \
      "$(json_string "$OUT/decoded/color.raw")" "$(json_string "$OUT/decoded/exif.json")"
    printf '"JKEY_PAGE_THUMBNAIL":{"JKEY_DST_RAW_IMAGE_PATH":%s,"JKEY_RAW_MAX_SIZE":400}}\n' \
      "$(json_string "$OUT/thumbnail.raw")"
  } >"$OUT/thumbnail-page.json"
fi

section "session ($SESSION)"
"$CLI" --timeout 5 --session "$SESSION" | tee "$OUT/session.log"
echo "(session exit status ${PIPESTATUS[0]}: 0 = every reply carried RESULT_KEY 0)"

# --- what the engine wrote ---------------------------------------------------
section "files written by the engine"
show_json() {  # file, how many characters to show
  if [ -s "$1" ]; then
    printf '%s: ' "${1#"$OUT"/}"
    head -c "$2" "$1"
    [ "$(wc -c <"$1")" -gt "$2" ] && printf ' ...'
    echo
  else
    echo "${1#"$OUT"/}: not written"
  fi
}
show_json "$OUT/image-types.json" 300
show_json "$OUT/profiles.json" 300
if [ -n "$PHOTO" ]; then
  show_json "$OUT/decoded/exif.json" 300
  for f in color.raw gray.raw color_thumb.raw exif.json.icc; do
    if [ -s "$OUT/decoded/$f" ]; then
      echo "decoded/$f: $(wc -c <"$OUT/decoded/$f") bytes"
    else
      echo "decoded/$f: not written"
    fi
  done

  # Raw files carry no header: their size comes from the reply and from the
  # preview's EXIF document.
  number_in() {  # key, file
    grep -o "\"$1\": *[0-9]*" "$2" 2>/dev/null | head -n 1 | grep -o '[0-9]*$'
  }
  width="$(number_in JKEY_RAW_IMAGE_WIDTH "$OUT/session.log")"
  height="$(number_in JKEY_RAW_IMAGE_HEIGHT "$OUT/session.log")"
  thumb_width="$(number_in JKEY_RAW_IMAGE_WIDTH "$OUT/decoded/exif_thumb.json")"
  thumb_height="$(number_in JKEY_RAW_IMAGE_HEIGHT "$OUT/decoded/exif_thumb.json")"
  if [ -x "$RAWTOPNG" ]; then
    to_png() {  # raw, width, height, png
      if [ -s "$1" ] && [ -n "$2" ] && [ -n "$3" ]; then
        if "$RAWTOPNG" "$2" "$3" "$1" "$4" >/dev/null; then
          echo "${4#"$OUT"/}: ${2} x ${3}"
        else
          echo "rawtopng could not convert ${1#"$OUT"/}"
        fi
      fi
    }
    to_png "$OUT/decoded/color.raw" "$width" "$height" "$OUT/decoded/color.png"
    to_png "$OUT/decoded/gray.raw" "$width" "$height" "$OUT/decoded/gray.png"
    to_png "$OUT/decoded/color_thumb.raw" "$thumb_width" "$thumb_height" \
      "$OUT/decoded/color_thumb.png"
    # The page thumbnail: 4200 x 2970 page units at 400 pixels is 400 x 282.
    to_png "$OUT/thumbnail.raw" 400 282 "$OUT/thumbnail.png"
  else
    echo "(tools/rawtopng is not built: raw files are not converted to PNG)"
  fi
fi

# --- a printed page ------------------------------------------------------------
# Two photographs (the shared camera samples when present, else the generated
# sample twice) are decoded, laid out on an A4 page of the folder spooler's
# queue for an invented printer model, shown as a thumbnail, printed, and the
# printed PWG raster page is written as PNG.
section "PrintPage on the folder spooler"
SHARED="$ROOT/../shared/fixtures/jpeg/camera"
PHOTOS=()
for f in "$SHARED/dslr-8mp_exif-xmp.jpg" "$SHARED/compact-c_mm.jpg"; do
  [ -s "$f" ] && PHOTOS+=("$f")
done
if [ "${#PHOTOS[@]}" -lt 2 ] && [ -n "$PHOTO" ]; then PHOTOS=("$PHOTO" "$PHOTO"); fi
PWGTOPNG="$BUILD/tools/pwgtopng/pwgtopng"
if [ "${#PHOTOS[@]}" -lt 2 ]; then
  echo "no photographs to print (no shared samples and no vips): PrintPage is skipped"
else
  mkdir -p "$OUT/print" "$OUT/vex"
  printf '{"queues":[{"name":"Demo Printer","driver":"Pellion PX-820 Series","default":true,"output":"out"}]}\n' \
    >"$OUT/spooler/queues.json"
  ELEMENTS=""
  for i in 0 1; do
    src="${PHOTOS[$i]}"
    printf 'DecodeImage {"JKEY_ORIGINAL_IMAGE_PATH":%s,"JKEY_RAW_MAX_SIZE":1000,"JKEY_COLOR_RAW_IMAGE_PATH":%s,"JKEY_GRAY_RAW_IMAGE_PATH":%s,"JKEY_DST_RAW_IMAGE_PATH":%s,"JKEY_EXIF_JSON_PATH":%s}\n' \
      "$(json_string "$src")" "$(json_string "$OUT/print/color$i.raw")" "$(json_string "$OUT/print/gray$i.raw")" \
      "$(json_string "$OUT/print/preview$i.raw")" "$(json_string "$OUT/print/exif$i.json")" >"$OUT/print/decode$i.txt"
    "$CLI" --timeout 60 --session "$OUT/print/decode$i.txt" >"$OUT/print/decode$i.log"
    w="$(grep -o '"JKEY_RAW_IMAGE_WIDTH": *[0-9]*' "$OUT/print/decode$i.log" | head -n 1 | grep -o '[0-9]*$')"
    h="$(grep -o '"JKEY_RAW_IMAGE_HEIGHT": *[0-9]*' "$OUT/print/decode$i.log" | head -n 1 | grep -o '[0-9]*$')"
    # A4 portrait in 1/360 inch: one photograph above the other.
    y=$((200 + i * 2000))
    [ -n "$ELEMENTS" ] && ELEMENTS="$ELEMENTS,"
    ELEMENTS="$ELEMENTS{\"JKEY_IMAGE_LOCATION_X\":300,\"JKEY_IMAGE_LOCATION_Y\":$y,\"JKEY_IMAGE_LOCATION_WIDTH\":2376,"
    ELEMENTS="$ELEMENTS\"JKEY_IMAGE_LOCATION_HEIGHT\":1782,\"JKEY_IMAGE_ROTATION\":0,\"JKEY_IMAGE_IMAGE\":{"
    ELEMENTS="$ELEMENTS\"JKEY_ORIGINAL_IMAGE_PATH\":$(json_string "$src"),\"JKEY_DST_RAW_IMAGE_PATH\":$(json_string "$OUT/print/preview$i.raw"),"
    ELEMENTS="$ELEMENTS\"JKEY_EXIF_JSON_PATH\":$(json_string "$OUT/print/exif$i.json"),\"JKEY_RAW_IMAGE_WIDTH\":${w:-0},\"JKEY_RAW_IMAGE_HEIGHT\":${h:-0}}}"
  done
  PAGE="$OUT/print/page.json"
  {
    printf '{"JKEY_PAGE_LAYOUT_TYPE":0,"JKEY_PAGE_COLOR_TYPE":0,"JKEY_PAGE_PAPER_WIDTH":2976,"JKEY_PAGE_PAPER_HEIGHT":4209,'
    printf '"JKEY_PAGE_LANDSCAPE":false,"JKEY_PRINTER_PAPERINFO":{"JKEY_PRINTER_PAPER_MARGIN_LEFT":43,'
    printf '"JKEY_PRINTER_PAPER_MARGIN_TOP":43,"JKEY_PRINTER_PAPER_MARGIN_RIGHT":43,"JKEY_PRINTER_PAPER_MARGIN_BOTTOM":43},'
    printf '"JKEY_PAGE_MARGIN_LEFT":0,"JKEY_PAGE_MARGIN_TOP":0,"JKEY_PAGE_MARGIN_RIGHT":0,"JKEY_PAGE_MARGIN_BOTTOM":0,'
    printf '"JKEY_PAGE_PRINT_BACK":true,"JKEY_PAGE_BACK_COLOR":15790320,"JKEY_PAGE_PRINT_FRAME_LINE":false,'
    printf '"JKEY_PAGE_IMAGE_LAYOUT_LIST":[%s],' "$ELEMENTS"
    printf '"JKEY_PAGE_THUMBNAIL":{"JKEY_DST_RAW_IMAGE_PATH":%s,"JKEY_RAW_MAX_SIZE":400}}\n' \
      "$(json_string "$OUT/print/thumbnail.raw")"
  } >"$PAGE"
  echo "the page's thumbnail:"
  "$CLI" --timeout 60 CreateThumbnail "{\"JKEY_PAGE_JSON_PATH\":$(json_string "$PAGE")}" >/dev/null &&
    [ -x "$RAWTOPNG" ] && "$RAWTOPNG" 282 400 "$OUT/print/thumbnail.raw" "$OUT/print/thumbnail.png" >/dev/null &&
    echo "print/thumbnail.png: 282 x 400"
  echo "the print dialog's settings for the queue (A4, the model's defaults):"
  "$CLI" --timeout 120 CreatePrintSettingList "{\"JKEY_PRINTER_CHANGED_PARAM\":0,\"JKEY_PRINTER_VEX_FOLDER\":$(json_string "$OUT/vex"),\"JKEY_PRINTER_JSON_PATH\":$(json_string "$OUT/print/settings.json"),\"JKEY_PRINTER_TARGETRESOLUTION\":360}" >/dev/null
  echo "(CreatePrintSettingList exit status $?)"
  PRINT_REQUEST="$OUT/print/print.json"
  printf '{"JKEY_PAGE_JSON_PATH":%s,"JKEY_PRINTER_VEX_FOLDER":%s,"JKEY_PRINTER_CURRENTSET":{"JKEY_PRINTER_QUEUE_NAME":"Demo Printer","JKEY_PRINTER_PAPER_SIZE_ID":1,"JKEY_PRINTER_BORDER_TYPE":0}}\n' \
    "$(json_string "$PAGE")" "$(json_string "$OUT/vex")" >"$PRINT_REQUEST"
  "$CLI" --timeout 120 PrintPage "@$PRINT_REQUEST"
  echo "(PrintPage exit status $?: 0 printed, 1 ended with an error code, 2 no final reply)"
  for pwg in "$OUT"/spooler/out/*.pwg; do
    [ -s "$pwg" ] || continue
    echo "printed: ${pwg#"$OUT"/} ($(wc -c <"$pwg") bytes)"
    if [ -x "$PWGTOPNG" ]; then
      "$PWGTOPNG" --max-size 2000 "$pwg" "$OUT/print/printed.png" | sed "s|^$OUT/|wrote |"
    fi
  done
fi

# The same printer, one photograph borderless on A4 glossy, in one command:
# the client decodes, resolves the settings and composes the page itself.
section "quillot-cli print: one photograph, one command"
if [ "${#PHOTOS[@]}" -ge 1 ]; then
  echo "\$ quillot-cli print --paper A4 --media glossy --borderless $(basename "${PHOTOS[0]}")"
  "$CLI" print --catalog "$OUT/vex" --paper A4 --media glossy --borderless "${PHOTOS[0]}"
  echo "(exit status $?: 0 printed, 1 refused or failed, 3 cancelled)"
  newest="$(ls -t "$OUT"/spooler/out/*.pwg 2>/dev/null | head -1)"
  if [ -n "$newest" ] && [ -x "$PWGTOPNG" ]; then
    "$PWGTOPNG" --max-size 2000 "$newest" "$OUT/print/one-command.png" | sed "s|^$OUT/|wrote |"
  fi
else
  echo "no photograph to print: skipped"
fi

section "done"
echo "outputs are in $OUT"
echo "Next: tools/dev.sh studio starts Quillot Studio, the web application, on these"
echo "defaults and prints its address to open in a browser."
exit 0
