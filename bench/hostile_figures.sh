#!/usr/bin/env bash
# Measures the reliability figures of vyrcolor-cli on files and arguments
# made here: each hostile argument or file is to be answered in under 1 s
# and 64 MB with one line naming it; a 3000-page TIFF converted in under
# 5 s; a whole-image command (compare, plot --image) on a 268-Mpixel image
# (16384 x 16384) in under 256 MB; every output, on a full disk (a file size
# limit, which fails a write as a full disk does) and through a symbolic
# link, leaves the existing target as it was and nothing behind. Prints one
# Markdown table row per case: the case, wall time, peak memory (GNU time's
# maximum resident set size), lines on standard error, and whether it meets
# its goal.
#
#   bash bench/hostile_figures.sh [BUILD_DIR]     (default: build)
#   SKIP_LARGE=1 bash bench/hostile_figures.sh    (without the 268-Mpixel image)
#
# GNU time, libvips-tools (the large image) and python3-pil (the multi-page
# TIFF) are measuring tools only, installed here when missing.
set -uo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" 2>/dev/null && pwd || echo "${1:-build}")"
cli="$build/cli/vyrcolor-cli"
[ -x "$cli" ] || { echo "no $cli: build first (cmake --build $build)" >&2; exit 1; }
need=()
[ -x /usr/bin/time ] || need+=(time)
command -v vips >/dev/null || need+=(libvips-tools)
/usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Small valid inputs, then hostile ones.
"$cli" sample --out sample >/dev/null
cp sample/chart-srgb.png in.png
/usr/bin/python3 - <<'PY'
import struct, zlib
from PIL import Image
# A TIFF of 3000 small pages, and chains that loop or hold too many pages.
ims = [Image.new('RGB', (4, 4), (i % 256, 10, 20)) for i in range(3000)]
ims[0].save('pages-3000.tif', save_all=True, append_images=ims[1:])
def chain(path, n, loop_to=None):
    out = bytearray(b'II*\0\0\0\0\0'); strip = len(out); out += b'\x80\x40\x20\0'
    entries = [(256,3,1),(257,3,1),(258,3,8),(259,3,1),(262,3,2),(273,4,strip),(277,3,3),(278,3,1),(279,4,3)]
    size = 2 + 12 * len(entries) + 4; first = len(out); struct.pack_into('<I', out, 4, first)
    for i in range(n):
        nxt = 0 if i == n - 1 else first + (i + 1) * size
        if i == n - 1 and loop_to is not None: nxt = first + loop_to * size
        out += struct.pack('<H', len(entries))
        for tag, typ, val in entries:
            out += struct.pack('<HHI', tag, typ, 1) + (struct.pack('<HH', val, 0) if typ == 3 else struct.pack('<I', val))
        out += struct.pack('<I', nxt)
    open(path, 'wb').write(out)
chain('loop-1000.tif', 1000, 500)
chain('pages-100000.tif', 100000)
# A PNG that declares 100000 x 100000 pixels and holds one row.
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 100000, 100000, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b'\0' * 300001)) + chunk(b'IEND', b'')
open('declares-10g.png', 'wb').write(png)
# A tiled TIFF that declares 1000000 x 1024 RGB16 in tiles of 16 x 16, and
# a tile of 65536 x 65536.
def tiff(path, w, h, tw, tl):
    e = [(256,4,w),(257,4,h),(258,3,16),(259,3,8),(262,3,2),(277,3,3),(322,4,tw),(323,4,tl),(324,4,8),(325,4,0)]
    out = bytearray(b'II*\0' + struct.pack('<I', 8)) + struct.pack('<H', len(e))
    for tag, typ, val in e:
        out += struct.pack('<HHI', tag, typ, 1) + (struct.pack('<HH', val, 0) if typ == 3 else struct.pack('<I', val))
    out += struct.pack('<I', 0)
    open(path, 'wb').write(out)
tiff('tiles-1000000x1024.tif', 1000000, 1024, 16, 16)
tiff('tile-65536.tif', 65536, 16, 65536, 65536)
PY
mkfifo fifo.png
head -c 100000000 /dev/urandom > random-100m.icc 2>/dev/null

row() { printf '| %s | %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4" "$5"; }
echo "| case | wall time | peak memory | lines on stderr | goal met |"
echo "|---|---|---|---|---|"
# One hostile case: the command, the time and memory limits.
hostile() {
  local name="$1" seconds="$2" megabytes="$3"; shift 3
  /usr/bin/time -f '%e %M' -o t.txt timeout 20 "$@" >out.txt 2>err.txt
  local status=$?
  read -r wall kb < <(tail -1 t.txt)
  local lines; lines=$(grep -vc '^Command exited' err.txt)
  local ok=no
  if awk -v w="$wall" -v s="$seconds" 'BEGIN{exit !(w < s)}' && [ "$kb" -lt $((megabytes * 1024)) ] &&
     { [ "$lines" -le 1 ] || [ "$status" -eq 0 ]; }; then ok=yes; fi
  [ "$status" -eq 124 ] && ok="no (timed out)"
  row "$name" "${wall} s" "$((kb / 1024)) MB" "$lines" "$ok"
}
hostile "info on a FIFO" 1 64 "$cli" info fifo.png
hostile "convert --to a FIFO" 1 64 "$cli" convert in.png o.png --to fifo.png
hostile "convert --to /dev/zero" 1 64 "$cli" convert in.png o.png --to /dev/zero
hostile "lut --from 100 MB of random bytes" 1 64 "$cli" lut o.cube --from random-100m.icc
hostile "PNG declaring 100000x100000" 1 64 "$cli" convert declares-10g.png o.png --to srgb
hostile "TIFF of 100000 pages" 1 64 "$cli" info pages-100000.tif
hostile "TIFF page chain looping back" 1 64 "$cli" convert loop-1000.tif o.tif --to srgb
hostile "tiled TIFF declaring 1000000x1024 RGB16" 1 64 "$cli" convert tiles-1000000x1024.tif o.tif --to srgb
hostile "TIFF tile of 65536x65536" 1 64 "$cli" convert tile-65536.tif o.tif --to srgb
hostile "compare against a FIFO" 1 64 "$cli" compare in.png fifo.png
hostile "TIFF of 3000 pages (goal: under 5 s)" 5 256 "$cli" convert pages-3000.tif o.tif --to adobergb

# Every output on a full disk (1 KB file size limit) and through a link.
outputs=(
  "lut|out.cube|lut {OUT} --to adobergb"
  "plot SVG|out.svg|plot gamut {OUT} srgb adobergb"
  "plot PNG|out.png|plot gamut {OUT} srgb adobergb"
  "compare --map|out.png|compare in.png in.png --map {OUT}"
  "--gamut-warning|out.png|convert in.png side/c.jpg --to adobergb --gamut-warning {OUT}"
  "convert|out.tif|convert in.png {OUT} --to srgb"
)
mkdir -p side
for entry in "${outputs[@]}"; do
  IFS='|' read -r name target arguments <<<"$entry"
  rm -rf full link && mkdir full link
  echo "old" > "full/$target"
  args="${arguments//\{OUT\}/full/$target}"
  (ulimit -f 1; trap '' XFSZ; exec $cli $args) >/dev/null 2>err.txt
  status=$?
  kept=no; [ "$(cat "full/$target")" = "old" ] && [ "$(ls -A full | wc -l)" -eq 1 ] && kept=yes
  row "$name on a full disk" "" "" "$(wc -l <err.txt)" "$([ $status -ne 0 ] && echo "$kept" || echo no)"
  echo "victim" > side/victim && ln -s "$work/side/victim" "link/$target"
  args="${arguments//\{OUT\}/link/$target}"
  $cli $args >/dev/null 2>err.txt
  safe=no; [ "$(cat side/victim)" = "victim" ] && [ ! -L "link/$target" ] && [ "$(ls -A link | wc -l)" -eq 1 ] && safe=yes
  row "$name through a link" "" "" "$(wc -l <err.txt)" "$safe"
done
name250="$(printf 'n%.0s' $(seq 245)).cube"
"$cli" lut "side/$name250" --to adobergb >/dev/null 2>err.txt && [ -f "side/$name250" ] && long=yes || long=no
row "lut to a 250-character name" "" "" "$(wc -l <err.txt)" "$long"

if [ -z "${SKIP_LARGE:-}" ]; then
  vips black black.v 16384 16384 --bands 3 && vips copy black.v large.png && rm -f black.v
  large=(
    "compare|compare large.png large.png --from srgb"
    "plot --image|plot gamut p.svg srgb --image large.png"
    "convert --gamut-warning|convert large.png large-out.jpg --to adobergb --gamut-warning warning.png"
  )
  for entry in "${large[@]}"; do
    IFS='|' read -r name command <<<"$entry"
    /usr/bin/time -f '%e %M' -o t.txt "$cli" $command >/dev/null 2>err.txt
    read -r wall kb < <(tail -1 t.txt)
    met=no; [ "$kb" -lt $((256 * 1024)) ] && met=yes
    row "$name on 16384x16384 (goal: under 256 MB)" "${wall} s" "$((kb / 1024)) MB" "$(wc -l <err.txt)" "$met"
  done
fi
