# Animated PNGs written by Pillow for the animation tests (and their frames
# as still PNGs, for img2webp), and what Pillow reads of an animation.
#   animation_fixtures.py make DIR       writes the animations (and broken copies) into DIR
#   animation_fixtures.py dump PNG DIR   prints the animation's fields, one line a frame,
#                                   and writes each frame as Pillow shows it (RGBA bytes)
#                                   to DIR/frame-N.rgba, the embedded profile to DIR/profile.icc
import os
import struct
import sys
import zlib

from PIL import Image, ImageDraw

W, H = 40, 30


def pattern():
    im = Image.new('RGBA', (W, H))
    for y in range(H):
        for x in range(W):
            im.putpixel((x, y), (x * 6, y * 8, 120, 255))
    return im


def frames():
    f0 = pattern()
    f1 = f0.copy()
    ImageDraw.Draw(f1).rectangle((5, 4, 14, 11), fill=(250, 30, 30, 255))
    f2 = f1.copy()
    ImageDraw.Draw(f2).rectangle((20, 10, 33, 25), fill=(0, 0, 0, 0))
    f3 = f2.copy()
    ImageDraw.Draw(f3).rectangle((22, 12, 27, 16), fill=(20, 240, 90, 255))
    return [f0, f1, f2, f3]


def chunks(data):
    i, out = 8, []
    while i < len(data):
        n, = struct.unpack('>I', data[i:i + 4])
        out.append([data[i + 4:i + 8], bytearray(data[i + 8:i + 8 + n])])
        i += 12 + n
    return out


def join(parts):
    out = bytearray(b'\x89PNG\r\n\x1a\n')
    for kind, body in parts:
        out += struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + bytes(body)))
    return bytes(out)


def make(d):
    f = frames()
    for k, frame in enumerate(f):
        frame.save('%s/frame%d.png' % (d, k))
    f[0].save(d + '/anim.png', save_all=True, append_images=f[1:], duration=[100, 250, 40, 500], loop=2,
              disposal=[0, 1, 2, 0], blend=[0, 1, 0, 1])
    f[0].save(d + '/hidden.png', save_all=True, append_images=f[1:], duration=[100, 250, 40, 500], loop=0,
              default_image=True)
    rgb = [x.convert('RGB') for x in f]
    rgb[0].save(d + '/rgb.png', save_all=True, append_images=rgb[1:], duration=70, loop=0)
    parts = chunks(open(d + '/anim.png', 'rb').read())
    fctl = [p for p in parts if p[0] == b'fcTL']
    # The second frame moved so that it leaves the canvas.
    outside = [[k, bytearray(b)] for k, b in parts]
    body = [p for p in outside if p[0] == b'fcTL'][1][1]
    body[12:16] = struct.pack('>I', W - 4)
    open(d + '/outside.png', 'wb').write(join(outside))
    # The second and third frames' sequence numbers swapped.
    swapped = [[k, bytearray(b)] for k, b in parts]
    seq = [p for p in swapped if p[0] in (b'fcTL', b'fdAT')]
    seq[1][1][0:4], seq[3][1][0:4] = seq[3][1][0:4], seq[1][1][0:4]
    open(d + '/swapped.png', 'wb').write(join(swapped))
    # The third frame's fcTL cut to 20 bytes.
    cut = [[k, bytearray(b)] for k, b in parts]
    [p for p in cut if p[0] == b'fcTL'][2][1] = fctl[2][1][:20]
    open(d + '/cut.png', 'wb').write(join(cut))
    # The last frame's data gone: acTL declares a frame more than the file holds.
    short = [p for p in parts if p is not parts[-2]]
    short = [p for p in short if not (p[0] == b'fcTL' and p is fctl[3])]
    open(d + '/short.png', 'wb').write(join(short))
    # A frame's fdAT with a bad CRC.
    data = bytearray(open(d + '/anim.png', 'rb').read())
    at = data.rfind(b'fdAT')
    n, = struct.unpack('>I', data[at - 4:at])
    data[at + 4 + n] ^= 0xFF
    open(d + '/badcrc.png', 'wb').write(bytes(data))


def dump(path, d):
    im = Image.open(path)
    print('frames %d loop %s default %d animated %d' % (getattr(im, 'n_frames', 1), im.info.get('loop', '-'),
                                                       1 if im.info.get('default_image') else 0,
                                                       1 if getattr(im, 'is_animated', False) else 0))
    icc = im.info.get('icc_profile')
    if icc:
        open(d + '/profile.icc', 'wb').write(icc)
    for k in range(getattr(im, 'n_frames', 1)):
        im.seek(k)
        bbox = im.info.get('bbox', (0, 0, W, H))
        print('frame %d duration %s disposal %s blend %s bbox %d %d %d %d' % (
            k, im.info.get('duration', '-'), im.info.get('disposal', '-'), im.info.get('blend', '-'), *bbox))
        open('%s/frame-%d.rgba' % (d, k), 'wb').write(im.convert('RGBA').tobytes())


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2])
    else:
        os.makedirs(sys.argv[3], exist_ok=True)
        dump(sys.argv[2], sys.argv[3])
