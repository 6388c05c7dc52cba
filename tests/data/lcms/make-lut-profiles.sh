#!/bin/sh
# Makes the table-based (LUT) profiles the Little CMS plug-in tests use, with
# ArgyllCMS (Debian's argyll): a test chart (targen), read off a synthetic
# device (fakeread simulating a reference profile, a power on its first channel and reading noise), made
# into a profile (colprof). Committed beside this script because colprof
# takes half a minute to a minute per profile, too long for every test run.
#
#   sh tests/data/lcms/make-lut-profiles.sh [output folder]
set -eu
out=${1:-$(dirname "$0")}
ref=/usr/share/color/argyll/ref
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, device profile, colprof algorithm, quality, description
make() {
    name=$1 device=$2 algorithm=$3 quality=$4
    shift 4
    targen -v0 -d3 -G -f300 "$work/$name" >/dev/null
    fakeread -v0 -R0.3 -0 1.2 "$device" "$work/$name" >/dev/null
    colprof -v0 -nc -q"$quality" -a"$algorithm" -D"$*" -C"No copyright, test data" "$work/$name" >/dev/null
    cp "$work/$name.icc" "$out/$name.icc"
}

make lut-xyz-srgb "$ref/sRGB.icm" x m "XYZ table, sRGB-like device"
make lut-lab-prophoto "$ref/ProPhoto.icm" l h "Lab table, ProPhoto-like device"
make lut-lab-rec2020 "$ref/Rec2020.icm" l m "Lab table, Rec.2020-like device"
make lut-xyzmatrix-clay "$ref/ClayRGB1998.icm" X l "XYZ table and matrix, Adobe RGB-like device"
