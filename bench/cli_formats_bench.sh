#!/usr/bin/env bash
# Times `vyrcolor-cli convert` against libvips's `vips icc_transform` on the
# newer photo formats, one case each: the same generated 3-Mpixel
# (2000x1500) 8-bit file in WebP, HEIC, AVIF and JPEG XL, converted from sRGB
# to Display P3 (perceptual) and written in the same format at quality 90.
# Both run the same codec libraries (libwebp, libheif, libavif / libheif's
# aom, libjxl), so the ratio is the tool's colour work and bookkeeping
# against libvips's. Prints each command's best wall time of three runs, its
# peak memory, and the ratio tool / vips.
#
#   bash bench/cli_formats_bench.sh [BUILD_DIR]     (default: build)
#
# libvips-tools and GNU time are benchmark peers only.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/cli/vyrcolor-cli"
[ -x "$cli" ] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
command -v vips >/dev/null || { echo "vips (libvips-tools) is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is needed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY="$(nproc)"
echo "== $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"

# Smooth gradients with grain, as in cli_convert_bench.sh.
vips xyz "$work/xy.v" 2000 1500
vips gaussnoise "$work/n.v" 2000 1500 --mean 0 --sigma 6
vips extract_band "$work/xy.v" "$work/x.v" 0
vips extract_band "$work/xy.v" "$work/y.v" 1
vips linear "$work/x.v" "$work/r.v" 0.1275 0
vips linear "$work/y.v" "$work/g.v" 0.17 0
vips add "$work/x.v" "$work/y.v" "$work/s.v"
vips linear "$work/s.v" "$work/b.v" 0.073 0
vips bandjoin "$work/r.v $work/g.v $work/b.v" "$work/rgb.v"
vips add "$work/rgb.v" "$work/n.v" "$work/rgbn.v"
vips cast "$work/rgbn.v" "$work/in8.v" uchar
vips copy "$work/in8.v" "$work/in.png"
# The Display P3 profile the tool uses, for vips to convert to.
"$cli" convert "$work/in.png" "$work/p3.png" --to displayp3 -q >/dev/null
vips copy "$work/in8.v" "$work/in.webp[Q=90]"
vips copy "$work/in8.v" "$work/in.heic[Q=90]"
vips copy "$work/in8.v" "$work/in.avif[Q=90,compression=av1]"
vips copy "$work/in8.v" "$work/in.jxl[Q=90]"
python3 - "$work/p3.png" "$work/p3.icc" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at = data.index(b"iCCP")
length = struct.unpack(">I", data[at - 4:at])[0]
body = data[at + 4:at + 4 + length]
open(sys.argv[2], "wb").write(zlib.decompress(body[body.index(b"\0") + 2:]))
PY
rm -f "$work"/*.v

measure() {
  local best="" mem=""
  for _ in 1 2 3; do
    for arg in "$@"; do case "$arg" in "$work"/o-*) rm -f "${arg%%\[*}" ;; esac; done
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
    read -r wall kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; fi
    if [ -z "$mem" ] || [ "$kb" -gt "$mem" ]; then mem=$kb; fi
  done
  echo "$best $((mem / 1024))"
}

printf "%-8s %12s %8s %12s %8s %8s\n" format "tool s" "tool MB" "vips s" "vips MB" "ratio"
for f in webp heic avif jxl; do
  case $f in
    avif) vopts="[Q=90,compression=av1]" ;;
    *) vopts="[Q=90]" ;;
  esac
  read -r ts tm < <(measure "$cli" convert "$work/in.$f" "$work/o-tool.$f" --to displayp3 --quality 90 -q)
  read -r vs vm < <(measure vips icc_transform "$work/in.$f" "$work/o-vips.$f$vopts" "$work/p3.icc" --intent perceptual)
  printf "%-8s %12.2f %8d %12.2f %8d %8.2f\n" "$f" "$ts" "$tm" "$vs" "$vm" "$(awk "BEGIN{print $ts / $vs}")"
done
