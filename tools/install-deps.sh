#!/usr/bin/env bash
# Installs every Debian package that building and testing Quillot needs.
# Safe to run again: packages already present are left alone.
#   tools/install-deps.sh [--bench]
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev          # libFuzzer targets
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev                # parameter documents
  liblcms2-dev liblcms2-utils       # colour transforms
  libvips-dev libvips-tools         # system codec (and the benchmark's reference)
  libjpeg-dev libtiff-dev libpng-dev
  libcairo2-dev                     # drawing surfaces and print documents
  libcups2-dev                      # print spooler and PWG raster documents
  cups cups-client                  # a private scheduler for the spooler tests
  libinih-dev                       # the driver's INI data file
  clang-format clang-tidy           # style and static analysis in CI
  libx11-dev                        # display profile of an X11 screen
  libgdk-pixbuf-2.0-dev             # BMP and ICO photographs
  cups-ipp-utils dbus               # a loopback IPP Everywhere printer for the tests
  libcpp-httplib-dev                # the studio's HTTP server
  libexif-dev                       # the studio's photograph orientation
  nodejs                            # the studio's front end build
  chromium                          # the studio's browser tests (headless)
)

# --bench: also what the benchmarks compare against (the CUPS filter chain a
# Linux user prints a photograph with). Neither building nor testing needs it.
for arg in "$@"; do
  case "$arg" in
    --bench) PACKAGES+=(cups-filters) ;;
    *) echo "install-deps: unknown option $arg (only --bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian ships npm apart from nodejs; other nodejs builds bring their own.
if ! command -v npm >/dev/null; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
