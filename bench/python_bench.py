#!/usr/bin/env python3
"""Benchmarks of the Python module against the peers a Python user has, in
one run, as ratios (the machine is shared: compare ratios, not seconds).

  PYTHONPATH=BUILD/python python3 bench/python_bench.py [--rounds N]
      [--batch-files N] [--batch-mpixels M] [--skip-batch] [--cli BUILD/cli/vyrcolor-cli]

1. A 24-Mpixel (6000 x 4000) 8-bit RGB array, sRGB to Adobe RGB (1998)
   (the built-in profiles' bytes on both sides), perceptual: Transform.apply
   on every core and on one thread against Pillow's
   ImageCms.applyTransform on the same pixels (one thread, Little CMS).
2. The same array at 16 bits: Pillow has no 16-bit RGB mode, so it cannot;
   the one alternative a Python user has is Little CMS's tificc -w16 through
   a TIFF file (timed with the file's writing and reading, as a user would
   run it).
3. The Dask batch: files per second on 1, 2 and 4 local worker processes
   for --batch-files JPEG photos of --batch-mpixels Mpixels (default 200 of
   12, which takes a while; the figures in docs/performance.md say what
   they ran); with --cli, vyrcolor-cli convert --out-dir on the same files
   in one process, the figure a single machine reaches without Dask.

Each figure is the median of --rounds rounds, the two sides of a ratio
measured alternately, with the range.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

import vyrcolor


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def paired(rounds, a, b):
    """Median seconds of a and of b over alternating rounds, and their ranges."""
    ta, tb = [], []
    for _ in range(rounds):
        ta.append(timed(a))
        tb.append(timed(b))
    return statistics.median(ta), (min(ta), max(ta)), statistics.median(tb), (min(tb), max(tb))


def row(name, seconds, spread, pixels):
    print(f"  {name:<44} {seconds * 1000:8.1f} ms [{spread[0] * 1000:.1f}-{spread[1] * 1000:.1f}]"
          f"  {pixels / seconds / 1e6:7.1f} Mpixel/s")


def photo(height, width, dtype, seed=1):
    """A smooth picture with noise, like a photo more than random bytes."""
    rng = numpy.random.default_rng(seed)
    y = numpy.linspace(0, 1, height, dtype=numpy.float32)[:, None]
    x = numpy.linspace(0, 1, width, dtype=numpy.float32)[None, :]
    top = 255 if dtype == numpy.uint8 else 65535
    planes = [(0.5 + 0.5 * numpy.sin(6 * x + 3 * y + k)) for k in range(3)]
    image = numpy.stack(planes, axis=-1) * top
    image += rng.normal(0, top * 0.02, image.shape).astype(numpy.float32)
    return numpy.clip(image, 0, top).astype(dtype)


def bench_arrays(rounds):
    from PIL import Image, ImageCms
    import io

    height, width = 4000, 6000
    pixels = height * width
    srgb, adobe = vyrcolor.Profile.srgb(), vyrcolor.Profile.adobe_rgb()
    t = vyrcolor.Transform(srgb, adobe)
    image8 = photo(height, width, numpy.uint8)
    out8 = numpy.empty_like(image8)
    pil = Image.fromarray(image8)
    pil_transform = ImageCms.buildTransform(ImageCms.ImageCmsProfile(io.BytesIO(srgb.bytes)),
                                            ImageCms.ImageCmsProfile(io.BytesIO(adobe.bytes)), "RGB", "RGB")
    t.apply(image8[:16], threads=1)  # the transform built before timing
    ImageCms.applyTransform(pil, pil_transform)
    print(f"8-bit {width}x{height} RGB, sRGB -> Adobe RGB (1998), {rounds} rounds, median [min-max]:")
    a, ra, b, rb = paired(rounds, lambda: t.apply(image8, out=out8), lambda: ImageCms.applyTransform(pil, pil_transform))
    row("Transform.apply, every core", a, ra, pixels)
    row("Pillow ImageCms.applyTransform", b, rb, pixels)
    print(f"  ratio every core / Pillow: {a / b:.3f}")
    a1, ra1, b1, rb1 = paired(rounds, lambda: t.apply(image8, out=out8, threads=1),
                              lambda: ImageCms.applyTransform(pil, pil_transform))
    row("Transform.apply, threads=1", a1, ra1, pixels)
    row("Pillow ImageCms.applyTransform", b1, rb1, pixels)
    print(f"  ratio one thread / Pillow: {a1 / b1:.3f}")
    ours = numpy.asarray(ImageCms.applyTransform(pil, pil_transform)).astype(int)
    print(f"  largest difference from Pillow's pixels: {numpy.abs(ours - t.apply(image8)).max()} codes")

    print(f"16-bit {width}x{height} RGB: Pillow has no 16-bit RGB mode; tificc -w16 through a TIFF file:")
    image16 = photo(height, width, numpy.uint16)
    out16 = numpy.empty_like(image16)
    t.apply(image16[:16], threads=1)
    tificc = shutil.which("tificc")
    folder = tempfile.mkdtemp(prefix="vyrcolor-bench-")
    try:
        source = os.path.join(folder, "in.tif")
        vyrcolor.write_image(source, image16, srgb, compress="none")
        with open(os.path.join(folder, "srgb.icc"), "wb") as f:
            f.write(srgb.bytes)
        with open(os.path.join(folder, "adobe.icc"), "wb") as f:
            f.write(adobe.bytes)

        def run_tificc():
            subprocess.run([tificc, "-w16", "-i", os.path.join(folder, "srgb.icc"), "-o",
                            os.path.join(folder, "adobe.icc"), source, os.path.join(folder, "out.tif")],
                           check=True, capture_output=True)

        a, ra, b, rb = paired(max(3, rounds // 2), lambda: t.apply(image16, out=out16), run_tificc)
        row("Transform.apply uint16, every core", a, ra, pixels)
        row("tificc -w16 (file in, file out)", b, rb, pixels)
        print(f"  ratio every core / tificc: {a / b:.3f}")
        a1, ra1, b1, rb1 = paired(max(3, rounds // 2), lambda: t.apply(image16, out=out16, threads=1), run_tificc)
        row("Transform.apply uint16, threads=1", a1, ra1, pixels)
        print(f"  ratio one thread / tificc: {a1 / b1:.3f}")
    finally:
        shutil.rmtree(folder)


def bench_batch(files, mpixels, cli=None):
    import logging
    from distributed import Client, LocalCluster
    from vyrcolor.batch import convert_batch

    width = int((mpixels * 1e6 * 4 / 3) ** 0.5)
    height = int(mpixels * 1e6 / width)
    folder = tempfile.mkdtemp(prefix="vyrcolor-batch-bench-")
    try:
        first = os.path.join(folder, "photo0000.jpg")
        vyrcolor.write_image(first, photo(height, width, numpy.uint8), vyrcolor.Profile.adobe_rgb(), quality=92)
        inputs = [first]
        for i in range(1, files):
            path = os.path.join(folder, f"photo{i:04}.jpg")
            os.link(first, path)
            inputs.append(path)
        cores = os.cpu_count() or 1
        print(f"batch: {files} JPEG files of {width}x{height} ({mpixels} Mpixel), Adobe RGB (1998) -> sRGB, "
              f"local worker processes, {cores} cores shared among them:")
        if cli:
            # The tool on the same files on this machine, several files at once.
            out = os.path.join(folder, "out-cli")
            os.mkdir(out)
            seconds = timed(lambda: subprocess.run([cli, "convert", *inputs, "--out-dir", out, "--to", "srgb", "-q"],
                                                   check=True, capture_output=True))
            print(f"  vyrcolor-cli convert --out-dir (one process): {seconds:.1f} s, {files / seconds:.2f} files/s")
            shutil.rmtree(out)
        for workers in (1, 2, 4):
            out = os.path.join(folder, f"out{workers}")
            os.mkdir(out)
            cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                   dashboard_address=None, silence_logs=logging.CRITICAL)
            client = Client(cluster)
            try:
                result = convert_batch(client, inputs, out, to="srgb", threads=max(1, cores // workers))
            finally:
                client.close()
                cluster.close()
            assert result["failed"] == 0
            print(f"  {workers} worker(s): {result['seconds']:.1f} s, {files / result['seconds']:.2f} files/s")
            shutil.rmtree(out)
    finally:
        shutil.rmtree(folder)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--batch-files", type=int, default=200)
    p.add_argument("--batch-mpixels", type=float, default=12)
    p.add_argument("--skip-batch", action="store_true")
    p.add_argument("--cli", help="vyrcolor-cli, to time convert --out-dir on the batch's files too")
    args = p.parse_args()
    lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
    model = next((line.split(":", 1)[1].strip() for line in lscpu.splitlines() if line.startswith("Model name")), "?")
    print(f"machine: {model}, {os.cpu_count()} hardware threads; load {open('/proc/loadavg').read().split()[:3]}")
    bench_arrays(args.rounds)
    if not args.skip_batch:
        bench_batch(args.batch_files, args.batch_mpixels, args.cli)


if __name__ == "__main__":
    sys.exit(main())
