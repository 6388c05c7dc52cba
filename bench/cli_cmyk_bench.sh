#!/usr/bin/env bash
# Times `vyrcolor-cli convert` between RGB and CMYK against its peers on the
# same generated 24-Mpixel (6000x4000) TIFFs, uncompressed, in one run:
# sRGB (colord) to Ghostscript's SWOP profile and back, 8 and 16 bit, the
# tool on every core and on one, Little CMS's tificc (one thread; stock, and
# -c0, the exact evaluation whose pixels the tool's CMYK transforms give) and libvips's
# `vips icc_transform` (every core, stock Little CMS). Prints each command's
# best wall time of three runs and the tool's time as a multiple of each peer's.
#
#   bash bench/cli_cmyk_bench.sh [BUILD_DIR]     (default: build)
#
# libvips-tools and GNU time are benchmark peers only; they are installed
# here when missing, never needed by the library or the tool.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/cli/vyrcolor-cli"
[ -x "$cli" ] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }

need=()
command -v vips >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/time ] || need+=(time)
command -v tificc >/dev/null || need+=(liblcms2-utils)
[ -f /usr/share/color/icc/ghostscript/default_cmyk.icc ] || need+=(libgs-common)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

srgb=/usr/share/color/icc/colord/sRGB.icc
swop=/usr/share/color/icc/ghostscript/default_cmyk.icc
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY="$(nproc)"

echo "== $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "== generating 6000x4000 inputs in $work"
vips xyz "$work/xy.v" 6000 4000
vips gaussnoise "$work/n.v" 6000 4000 --mean 0 --sigma 6
vips extract_band "$work/xy.v" "$work/x.v" 0
vips extract_band "$work/xy.v" "$work/y.v" 1
vips linear "$work/x.v" "$work/r.v" 0.0425 0
vips linear "$work/y.v" "$work/g.v" 0.06375 0
vips add "$work/x.v" "$work/y.v" "$work/s.v"
vips linear "$work/s.v" "$work/b.v" 0.0255 0
vips bandjoin "$work/r.v $work/g.v $work/b.v" "$work/rgb.v"
vips add "$work/rgb.v" "$work/n.v" "$work/rgbn.v"
vips cast "$work/rgbn.v" "$work/in8.v" uchar
vips copy "$work/in8.v" "$work/rgb8.tif"
vips linear "$work/in8.v" "$work/w.v" 257 0
vips cast "$work/w.v" "$work/in16.v" ushort
vips copy "$work/in16.v" "$work/rgb16.tif"
rm -f "$work"/*.v
# The CMYK inputs: the same pictures separated by tificc.
tificc -i"$srgb" -o"$swop" "$work/rgb8.tif" "$work/cmyk8.tif"
tificc -w16 -i"$srgb" -o"$swop" "$work/rgb16.tif" "$work/cmyk16.tif"

best() {  # best wall seconds of three runs of a command
  local b=""
  for _ in 1 2 3; do
    rm -f "$work"/o-*
    /usr/bin/time -f "%e" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
    read -r wall < "$work/time.txt"
    if [ -z "$b" ] || awk "BEGIN{exit !($wall < $b)}"; then b=$wall; fi
  done
  echo "$b"
}

echo
printf "| case | tool, all cores | tool, 1 thread | tificc | tificc -c0 | vips icc_transform | tool / tificc -c0 (1 thread) | tool / vips (all cores) |\n"
printf "|---|---|---|---|---|---|---|---|\n"
for bits in 8 16; do
  for dir in rgb2cmyk cmyk2rgb; do
    if [ $dir = rgb2cmyk ]; then in="$work/rgb$bits.tif"; from=$srgb; to=$swop; else in="$work/cmyk$bits.tif"; from=$swop; to=$srgb; fi
    depth=""; [ $bits = 16 ] && depth="-w16"
    vdepth=""; [ $bits = 16 ] && vdepth="--depth 16"
    all=$(best "$cli" convert "$in" "$work/o-tool.tif" --from "$from" --to "$to" --compress none -q)
    one=$(best "$cli" convert "$in" "$work/o-tool1.tif" --from "$from" --to "$to" --compress none -q --threads 1)
    stock=$(best tificc $depth -i"$from" -o"$to" "$in" "$work/o-tificc.tif")
    exact=$(best tificc -c0 $depth -i"$from" -o"$to" "$in" "$work/o-exact.tif")
    # shellcheck disable=SC2086
    vips=$(best vips icc_transform "$in" "$work/o-vips.tif" "$to" --input-profile "$from" --intent perceptual $vdepth)
    printf "| %s %s-bit | %s s | %s s | %s s | %s s | %s s | %.2f | %.2f |\n" "$dir" "$bits" "$all" "$one" "$stock" \
      "$exact" "$vips" "$(awk "BEGIN{print $one / $exact}")" "$(awk "BEGIN{print $all / $vips}")"
  done
done
