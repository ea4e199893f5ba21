#!/usr/bin/env bash
# Starts Quillot Studio on the engine's embedded defaults: a folder spooler
# with two queues of invented printer models (no print server needed) and
# the sample photographs as its library, then prints the address to open.
#
#   studio/demo.sh [BUILD_DIR]
#
# BUILD_DIR defaults to ./build. Printed pages land in
# $QUILLOT_STUDIO_DEMO_OUT/spooler/out (default out/studio-demo). The
# library is ../shared/fixtures/jpeg when it is there, else a few pictures
# made with vips. Ctrl-C stops the studio.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd)" || {
  echo "studio demo: build folder ${1:-$ROOT/build} not found; build first (tools/dev.sh build)" >&2
  exit 1
}
STUDIO="$BUILD/studio/server/quillot-studio"
ENGINE="$BUILD/engine/renderhost/renderhost"
OUT="${QUILLOT_STUDIO_DEMO_OUT:-$ROOT/out/studio-demo}"
for program in "$STUDIO" "$ENGINE"; do
  if [ ! -x "$program" ]; then
    echo "studio demo: $program is missing; build first (tools/dev.sh build)" >&2
    exit 1
  fi
done
if [ ! -f "$BUILD/share/quillot/studio/web/index.html" ]; then
  echo "studio demo: the front end is not built (QUILLOT_STUDIO_WEB=OFF?); only the API will answer" >&2
fi

mkdir -p "$OUT/spooler" "$OUT/tmp" "$OUT/catalog"
printf '%s\n' '{"queues":[' \
  '{"name":"Demo Printer","driver":"Pellion PX-820 Series","default":true,"output":"out"},' \
  '{"name":"Demo Roll Printer","driver":"Pellion LF-4600","output":"out"}]}' >"$OUT/spooler/queues.json"

LIBRARY="$ROOT/../shared/fixtures/jpeg"
if [ ! -d "$LIBRARY" ]; then
  LIBRARY="$OUT/photos"
  mkdir -p "$LIBRARY"
  if command -v vips >/dev/null 2>&1; then
    for i in 1 2 3; do
      [ -s "$LIBRARY/sample-$i.jpg" ] && continue
      vips xyz "$OUT/tmp/xyz.v" $((1200 + i * 200)) 900
      vips linear "$OUT/tmp/xyz.v" "$OUT/tmp/rg.v" "0.2$i 0.3" "$((i * 40)) 0" --uchar
      vips bandjoin_const "$OUT/tmp/rg.v" "$OUT/tmp/rgb.v" $((60 * i))
      vips copy "$OUT/tmp/rgb.v" "$LIBRARY/sample-$i.jpg[Q=90]" --interpretation srgb
      rm -f "$OUT"/tmp/*.v
    done
  else
    echo "studio demo: no sample photographs (vips missing); upload your own in the page" >&2
  fi
fi

export QUILLOT_SPOOLER="folder:$OUT/spooler"
export QUILLOT_REGISTRY="$OUT/registry.json"
export TMPDIR="$OUT/tmp"
export QUILLOT_DATA_DIR="$BUILD/share/quillot"
echo "printed pages go to $OUT/spooler/out"
exec "$STUDIO" --library "$LIBRARY" --engine "$ENGINE" --catalog "$OUT/catalog" \
  --state "$OUT/studio-state.json"
