#!/usr/bin/env bash
# Peak memory of `vyrcolor-cli convert` on a 24-Mpixel (6000x4000) 8-bit
# uncompressed TIFF with and without a photograph's Exif (camera, exposure,
# GPS, orientation, resolution), XMP and IPTC, into TIFF, JPEG and PNG: the
# metadata is written by the encoders with the pixels, so the two stay within
# a few MB of each other whatever the output's size. Then HEIF, AVIF, JPEG XL
# and WebP sources (made by heif-enc, avifenc, cjxl and cwebp from a 6-Mpixel
# JPEG with and without that metadata) into JPEG: their metadata comes from
# the blocks the codec read, so it costs no second read of the file. Prints
# GNU time's maximum resident set size for each conversion and the
# difference.
#
#   bash bench/cli_metadata_memory.sh [BUILD_DIR]     (default: build)
#
# Pillow makes the image, exiftool its metadata; GNU time measures.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/cli/vyrcolor-cli"
[ -x "$cli" ] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
for tool in /usr/bin/time exiftool heif-enc avifenc cjxl cwebp; do
  command -v "$tool" >/dev/null ||
    { echo "needs $tool (apt-get install time libimage-exiftool-perl libheif-examples libavif-bin libjxl-tools webp)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 -c "
from PIL import Image
Image.effect_noise((6000, 4000), 64).convert('RGB').save('$work/plain.tif')"
cp "$work/plain.tif" "$work/full.tif"
/usr/bin/python3 -c "
from PIL import Image
Image.linear_gradient('L').resize((3000, 2000)).convert('RGB').save('$work/plain.jpg', quality=90)"
cp "$work/plain.jpg" "$work/full.jpg"
metadata=(-Make=Canon '-Model=EOS 5D' '-DateTimeOriginal=2024:05:06 07:08:09' \
  -ExposureTime=1/125 -FNumber=8 -ISO=200 -Orientation#=6 -ColorSpace#=65535 -InteropIndex=R03 \
  -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E '-Artist=Ann Example' \
  '-Copyright=(c) Ann Example' -XResolution=300 -YResolution=300 -ResolutionUnit=inches \
  '-XMP-dc:Title=Tower at noon' '-XMP-dc:Description=A caption' -XMP-exif:ColorSpace#=65535)
exiftool -q -overwrite_original "${metadata[@]}" "$work/full.jpg"
for kind in plain full; do
  heif-enc -q 90 "$work/$kind.jpg" -o "$work/$kind.heic" >/dev/null
  avifenc -s 9 "$work/$kind.jpg" "$work/$kind.avif" >/dev/null
  cjxl "$work/$kind.jpg" "$work/$kind.jxl" >/dev/null 2>&1
  cwebp -quiet -metadata all "$work/$kind.jpg" -o "$work/$kind.webp"
done
exiftool -q -overwrite_original -Make=Canon '-Model=EOS 5D' '-DateTimeOriginal=2024:05:06 07:08:09' \
  -ExposureTime=1/125 -FNumber=8 -ISO=200 -Orientation#=6 -ColorSpace#=65535 -InteropIndex=R03 \
  -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E '-Artist=Ann Example' \
  '-Copyright=(c) Ann Example' -XResolution=300 -YResolution=300 -ResolutionUnit=inches \
  '-XMP-dc:Title=Tower at noon' '-XMP-dc:Description=A caption' -XMP-exif:ColorSpace#=65535 \
  -IPTC:Keywords=colour -IPTC:City=Paris '-IPTC:Caption-Abstract=A caption' "$work/full.tif"

peak() {  # peak resident set size in kB of converting $1 into $2
  /usr/bin/time -v "$cli" convert "$1" "$2" --quiet --to adobergb 2>&1 >/dev/null |
    awk '/Maximum resident set size/ {print $6}'
}
printf '%-6s %14s %14s %10s\n' output "plain (kB)" "metadata (kB)" "diff (kB)"
for to in tif jpg png; do
  plain=$(peak "$work/plain.tif" "$work/out-plain.$to")
  full=$(peak "$work/full.tif" "$work/out-full.$to")
  printf '%-6s %14s %14s %10s\n' "$to" "$plain" "$full" "$((full - plain))"
done
printf '\n%-6s %14s %14s %10s\n' source "plain (kB)" "metadata (kB)" "diff (kB)"
for from in heic avif jxl webp; do
  plain=$(peak "$work/plain.$from" "$work/from-plain-$from.jpg")
  full=$(peak "$work/full.$from" "$work/from-full-$from.jpg")
  printf '%-6s %14s %14s %10s\n' "$from" "$plain" "$full" "$((full - plain))"
done
