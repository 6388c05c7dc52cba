#!/usr/bin/env bash
# Installs what the project builds, tests and benchmarks with, from Debian's
# packages. Runs apt-get as root (through sudo when not root). Installs only
# what is missing, so that it is quick the second time.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git
  liblcms2-dev liblcms2-utils libtiff-dev libtiff-tools libpng-dev libjpeg-dev libjpeg-turbo-progs zlib1g-dev libssl-dev
  libexiv2-dev libimage-exiftool-perl python3-pil
  libgtest-dev libgmock-dev libbenchmark-dev
  colord-data icc-profiles-free argyll
  libcairo2-dev libfontconfig-dev fonts-dejavu-core python3 python3-pil
  libcli11-dev nlohmann-json3-dev
  libheif-dev libavif-dev libjxl-dev libwebp-dev libisal-dev
  webp libavif-bin libheif-examples libjxl-tools
  pybind11-dev python3-dev python3-numpy python3-pytest python3-distributed
  libgs-common libvips-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
