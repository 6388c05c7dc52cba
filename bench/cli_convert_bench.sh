#!/usr/bin/env bash
# Times `vyrcolor-cli convert` against its peers on the same generated
# 24-Mpixel (6000x4000) files and the same profiles (sRGB to Adobe RGB
# (1998), perceptual), in one run: Little CMS's tificc (one thread), libvips's
# `vips icc_transform` (every core) and tiffcp (the read + write floor). Prints
# each command's best wall time of five runs, its peak memory (GNU time's
# maximum resident set size), the ratios the tool is held to, and whether the
# tool's pixels against tificc's and against the exact evaluation (tificc -c0).
# Last, HDR output (BT.2100 PQ and HLG) against SDR output (BT.2020) of the
# same 16-bit PNG, the ratio the HDR conversion is held to.
#
#   bash bench/cli_convert_bench.sh [BUILD_DIR]     (default: build)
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
command -v tiffcp >/dev/null || need+=(libtiff-tools)
command -v jpegtran >/dev/null || need+=(libjpeg-turbo-progs)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

srgb=/usr/share/color/icc/colord/sRGB.icc
adobe=/usr/share/color/icc/colord/AdobeRGB1998.icc
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY="$(nproc)"

echo "== $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "== generating 6000x4000 inputs in $work"
# Smooth gradients with grain: compresses like a photograph, not like noise.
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
vips copy "$work/in8.v" "$work/in8.tif"
vips linear "$work/in8.v" "$work/w.v" 257 0
vips cast "$work/w.v" "$work/in16.v" ushort
vips copy "$work/in16.v" "$work/in16.tif"
vips copy "$work/in16.v" "$work/in16rgb.v" --interpretation rgb16
vips copy "$work/in16rgb.v" "$work/in16.png[compression=1]"
# Compressed inputs as libvips writes them: strips of 128 rows, the
# horizontal predictor.
vips copy "$work/in8.v" "$work/in8z.tif[compression=deflate,predictor=horizontal]"
vips copy "$work/in8.v" "$work/in8lzw.tif[compression=lzw,predictor=horizontal]"
vips copy "$work/in16.v" "$work/in16z.tif[compression=deflate,predictor=horizontal]"
vips copy "$work/in8.v" "$work/in.png[compression=1]"
vips copy "$work/in8.v" "$work/in.jpg[Q=92]"
# The same coefficients with a restart marker every MCU row, as many cameras
# write them (jpegtran is lossless).
jpegtran -restart 1 -copy all "$work/in.jpg" > "$work/in-rst.jpg"
rm -f "$work"/*.v

# best wall seconds of five runs of a command, and its largest peak MB
measure() {
  local best="" mem=""
  for _ in 1 2 3 4 5; do
    # every command writes a new file; none replaces an old one
    for arg in "$@"; do case "$arg" in "$work"/o-*) rm -f "${arg%%\[*}" ;; esac; done
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
    read -r wall kb < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best=$wall; fi
    if [ -z "$mem" ] || [ "$kb" -gt "$mem" ]; then mem=$kb; fi
  done
  echo "$best $((mem / 1024))"
}

declare -A T M
run() {  # name command...
  local name="$1"; shift
  read -r T[$name] M[$name] < <(measure "$@")
  printf "%-28s %6.2f s %6d MB\n" "$name" "${T[$name]}" "${M[$name]}"
}
ratio() { awk "BEGIN{printf \"%.2f\", ${T[$1]} / ${T[$2]}}"; }
check() {  # description value limit
  local ok="ok"; awk "BEGIN{exit !($2 <= $3)}" || ok="OVER"
  printf "  %-52s %5s (at most %s)  %s\n" "$1" "$2" "$3" "$ok"
}
same_pixels() {  # a b: the largest difference of any sample
  vips subtract "$1" "$2" "$work/d.v" && vips abs "$work/d.v" "$work/a.v" && vips max "$work/a.v"
}
cvt=("$cli" convert --quiet --from "$srgb" --to "$adobe")
# The physical floor of a case: writing the output's bytes durably (cat of a
# file of its size into a new file, then sync of that file), as the tool does
# before its rename; and a peer with a sync of its output, for the same
# durability.
floor() {  # name file
  run "$1" sh -c "cat '$2' > '$work/o-floor' && sync '$work/o-floor'"
}
synced() {  # name output command...
  local name="$1" out="$2"; shift 2
  run "$name" sh -c "$(printf '%q ' "$@") && sync '${out%%\[*}'"
}

echo "== 8-bit uncompressed TIFF"
run tiffcp tiffcp -c none "$work/in8.tif" "$work/o-cp.tif"
run tificc tificc -t0 -i "$srgb" -o "$adobe" "$work/in8.tif" "$work/o-lcms8.tif"
run vips vips icc_transform "$work/in8.tif" "$work/o-vips8.tif" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrcolor "${cvt[@]}" "$work/in8.tif" "$work/o-vyr8.tif"
run vyrcolor1 "${cvt[@]}" --threads 1 "$work/in8.tif" "$work/o-vyr8-1.tif"
echo "  largest difference from tificc: $(same_pixels "$work/o-vyr8.tif" "$work/o-lcms8.tif") (all cores), $(same_pixels "$work/o-vyr8-1.tif" "$work/o-lcms8.tif") (one thread)"
tificc -c0 -t0 -i "$srgb" -o "$adobe" "$work/in8.tif" "$work/o-exact8.tif"
echo "  largest difference from the exact evaluation (tificc -c0): $(same_pixels "$work/o-vyr8.tif" "$work/o-exact8.tif")"
check "all cores / vips" "$(ratio vyrcolor vips)" 0.5
check "all cores / tiffcp" "$(ratio vyrcolor tiffcp)" 3
check "one thread / tificc" "$(ratio vyrcolor1 tificc)" 1.0
check "peak MB / (25% of the 72 MB image + 16 MB)" "${M[vyrcolor]}" 34
T8=${T[vyrcolor]}

echo "== 16-bit uncompressed TIFF"
run tificc16 tificc -t0 -w16 -i "$srgb" -o "$adobe" "$work/in16.tif" "$work/o-lcms16.tif"
run vips16 vips icc_transform "$work/in16.tif" "$work/o-vips16.tif" "$adobe" --input-profile "$srgb" --intent perceptual --depth 16
run vyrcolor16 "${cvt[@]}" "$work/in16.tif" "$work/o-vyr16.tif"
echo "  largest difference from tificc: $(same_pixels "$work/o-vyr16.tif" "$work/o-lcms16.tif")"
tificc -c0 -t0 -w16 -i "$srgb" -o "$adobe" "$work/in16.tif" "$work/o-exact16.tif"
echo "  largest difference from the exact evaluation (tificc -c0 -w16): $(same_pixels "$work/o-vyr16.tif" "$work/o-exact16.tif")"
check "all cores / vips" "$(ratio vyrcolor16 vips16)" 0.6
check "peak MB / (25% of the 144 MB image + 16 MB)" "${M[vyrcolor16]}" 52

echo "== 8-bit TIFF to Deflate TIFF"
run vipsdeflate vips icc_transform "$work/in8.tif" "$work/o-vipsz.tif[compression=deflate]" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrdeflate "${cvt[@]}" --compress deflate "$work/in8.tif" "$work/o-vyrz.tif"
check "all cores / vips" "$(ratio vyrdeflate vipsdeflate)" 0.25
echo "  sizes: vips $(stat -c %s "$work/o-vipsz.tif") bytes, vyrcolor $(stat -c %s "$work/o-vyrz.tif") bytes"

echo "== Deflate and LZW TIFF input (strips of 128 rows, predictor) to uncompressed TIFF"
# The strips are decoded on every converting thread; the floor is the same
# conversion from the uncompressed file.
run vipszin vips icc_transform "$work/in8z.tif" "$work/o-vipszin.tif" "$adobe" --input-profile "$srgb" --intent perceptual
synced vipszinsync "$work/o-vipszin-s.tif" vips icc_transform "$work/in8z.tif" "$work/o-vipszin-s.tif" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrzin "${cvt[@]}" --compress none "$work/in8z.tif" "$work/o-vyrzin.tif"
run vyrzin1 "${cvt[@]}" --compress none --threads 1 "$work/in8z.tif" "$work/o-vyrzin1.tif"
run vipslzwin vips icc_transform "$work/in8lzw.tif" "$work/o-vipslzwin.tif" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrlzwin "${cvt[@]}" --compress none "$work/in8lzw.tif" "$work/o-vyrlzwin.tif"
run vips16zin vips icc_transform "$work/in16z.tif" "$work/o-vips16zin.tif" "$adobe" --input-profile "$srgb" --intent perceptual --depth 16
run vyr16zin "${cvt[@]}" --compress none "$work/in16z.tif" "$work/o-vyr16zin.tif"
echo "  largest difference from the uncompressed input's output: $(same_pixels "$work/o-vyrzin.tif" "$work/o-vyr8.tif") (Deflate), $(same_pixels "$work/o-vyrlzwin.tif" "$work/o-vyr8.tif") (LZW), $(same_pixels "$work/o-vyr16zin.tif" "$work/o-vyr16.tif") (16-bit Deflate)"
check "Deflate input, all cores / vips" "$(ratio vyrzin vipszin)" 0.5
check "Deflate input, all cores / (vips + sync)" "$(ratio vyrzin vipszinsync)" 0.5
echo "  LZW input, all cores / vips: $(ratio vyrlzwin vipslzwin); 16-bit Deflate input, all cores / vips: $(ratio vyr16zin vips16zin)"
check "Deflate input / uncompressed input (the decoding's cost)" "$(ratio vyrzin vyrcolor)" 1.5
echo "  one thread / all cores, Deflate input: $(ratio vyrzin1 vyrzin)"

echo "== PNG to PNG (zlib level 1 on both)"
run vipspng vips icc_transform "$work/in.png" "$work/o-vips.png[compression=1]" "$adobe" --input-profile "$srgb" --intent perceptual
synced vipspngsync "$work/o-vips-s.png" vips icc_transform "$work/in.png" "$work/o-vips-s.png[compression=1]" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrpng "${cvt[@]}" --png-level 1 "$work/in.png" "$work/o-vyr.png"
run vyrpng1 "${cvt[@]}" --png-level 1 --threads 1 "$work/in.png" "$work/o-vyr1.png"
# The codecs alone on one thread: decode and encode, no colour.
run pngcodec env VIPS_CONCURRENCY=1 vips copy "$work/in.png" "$work/o-codec.png[compression=1]"
floor pngfloor "$work/o-vyr.png"
echo "  sizes: vips $(stat -c %s "$work/o-vips.png") bytes, vyrcolor $(stat -c %s "$work/o-vyr.png") bytes"
check "all cores / vips" "$(ratio vyrpng vipspng)" 0.35
check "all cores / (vips + sync)" "$(ratio vyrpng vipspngsync)" 0.35
echo "  all cores / the codecs on one thread: $(ratio vyrpng pngcodec); / cat + sync of the output: $(ratio vyrpng pngfloor)"
check "peak MB (72 MB image)" "${M[vyrpng]}" 34

echo "== JPEG to JPEG (quality 92, the input's 4:4:4 chroma)"
run vipsjpg vips icc_transform "$work/in.jpg" "$work/o-vips.jpg[Q=92]" "$adobe" --input-profile "$srgb" --intent perceptual
synced vipsjpgsync "$work/o-vips-s.jpg" vips icc_transform "$work/in.jpg" "$work/o-vips-s.jpg[Q=92]" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrjpg "${cvt[@]}" --quality 92 "$work/in.jpg" "$work/o-vyr.jpg"
run jpgcodec env VIPS_CONCURRENCY=1 vips copy "$work/in.jpg" "$work/o-codec.jpg[Q=92]"
floor jpgfloor "$work/o-vyr.jpg"
check "all cores / vips" "$(ratio vyrjpg vipsjpg)" 0.5
check "all cores / (vips + sync)" "$(ratio vyrjpg vipsjpgsync)" 0.5
echo "  all cores / the codecs on one thread: $(ratio vyrjpg jpgcodec); / cat + sync of the output: $(ratio vyrjpg jpgfloor)"
check "peak MB (72 MB image)" "${M[vyrjpg]}" 34

echo "== JPEG with restart markers (every MCU row) to JPEG (quality 92, 4:4:4)"
run vipsrst vips icc_transform "$work/in-rst.jpg" "$work/o-vips-rst.jpg[Q=92]" "$adobe" --input-profile "$srgb" --intent perceptual
synced vipsrstsync "$work/o-vips-rst-s.jpg" vips icc_transform "$work/in-rst.jpg" "$work/o-vips-rst-s.jpg[Q=92]" "$adobe" --input-profile "$srgb" --intent perceptual
run vyrrst "${cvt[@]}" --quality 92 "$work/in-rst.jpg" "$work/o-vyr-rst.jpg"
run vyrrst1 "${cvt[@]}" --quality 92 --threads 1 "$work/in-rst.jpg" "$work/o-vyr-rst1.jpg"
run rstcodec env VIPS_CONCURRENCY=1 vips copy "$work/in-rst.jpg" "$work/o-codec-rst.jpg[Q=92]"
floor rstfloor "$work/o-vyr-rst.jpg"
echo "  largest difference from the same conversion of the file without restart markers: $(same_pixels "$work/o-vyr-rst.jpg" "$work/o-vyr.jpg")"
check "all cores / vips" "$(ratio vyrrst vipsrst)" 0.5
check "all cores / (vips + sync)" "$(ratio vyrrst vipsrstsync)" 0.5
echo "  all cores / the codecs on one thread: $(ratio vyrrst rstcodec); / cat + sync of the output: $(ratio vyrrst rstfloor); one thread: $(ratio vyrrst1 vipsrst) of vips"
check "peak MB (72 MB image)" "${M[vyrrst]}" 34

echo "== HDR output: 16-bit PNG to 16-bit PNG (zlib level 1), SDR (BT.2020) beside HDR (BT.2100 PQ and HLG)"
# The same pixels into the same kind of file: the ratio is what the HDR
# conversion (linear light, PQ or HLG, the content light level) costs
# beyond an SDR transform.
hdr=("$cli" convert --quiet --png-level 1)
run vyrsdr16png "${hdr[@]}" --to rec2020 "$work/in16.png" "$work/o-sdr16.png"
run vyrpq16png "${hdr[@]}" --to rec2100-pq "$work/in16.png" "$work/o-pq16.png"
run vyrhlg16png "${hdr[@]}" --to rec2100-hlg "$work/in16.png" "$work/o-hlg16.png"
run vyrsdr16png1 "${hdr[@]}" --threads 1 --to rec2020 "$work/in16.png" "$work/o-sdr16-1.png"
run vyrpq16png1 "${hdr[@]}" --threads 1 --to rec2100-pq "$work/in16.png" "$work/o-pq16-1.png"
check "PQ / SDR, all cores" "$(ratio vyrpq16png vyrsdr16png)" 1.3
check "HLG / SDR, all cores" "$(ratio vyrhlg16png vyrsdr16png)" 1.3
check "PQ / SDR, one thread" "$(ratio vyrpq16png1 vyrsdr16png1)" 1.3
echo "== batches of small files, and of mixed sizes: one process against one process a file, as many at once as cores"
# 240 JPEGs of 64x48 (each converted on one thread, sharing one transform in
# a batch); then 2 of the 24-Mpixel JPEGs among 120 of the small ones.
vips extract_area "$work/in8.tif" "$work/tiny.jpg[Q=92]" 1000 1000 64 48
mkdir -p "$work/tiny" "$work/mixed"
for i in $(seq -w 1 240); do cp "$work/tiny.jpg" "$work/tiny/t$i.jpg"; done
for i in $(seq -w 1 120); do cp "$work/tiny.jpg" "$work/mixed/t$i.jpg"; done
cp "$work/in.jpg" "$work/mixed/big1.jpg"
cp "$work/in.jpg" "$work/mixed/big2.jpg"
batch() {  # folder: one process for every file of it
  printf 'rm -rf %q && mkdir %q && %q convert --quiet --from %q --to %q %q/*.jpg --out-dir %q' \
    "$work/o-batch" "$work/o-batch" "$cli" "$srgb" "$adobe" "$1" "$work/o-batch"
}
singles() {  # folder: one process a file, as many at once as cores
  printf 'rm -rf %q && mkdir %q && ls %q | xargs -P %d -I{} %q convert --quiet --from %q --to %q %q/{} %q/{}' \
    "$work/o-singles" "$work/o-singles" "$1" "$(nproc)" "$cli" "$srgb" "$adobe" "$1" "$work/o-singles"
}
run tinybatch sh -c "$(batch "$work/tiny")"
run tinysingles sh -c "$(singles "$work/tiny")"
run mixedbatch sh -c "$(batch "$work/mixed")"
run mixedsingles sh -c "$(singles "$work/mixed")"
check "240 small files: one process / one process a file" "$(ratio tinybatch tinysingles)" 1.0
check "2 large among 120 small: one process / one process a file" "$(ratio mixedbatch mixedsingles)" 1.0
