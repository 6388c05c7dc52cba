"""The Dask batch: a local cluster of worker processes (on the loopback
interface) over a few hundred small files with some broken ones, one worker
killed in the middle of a file, and the command line."""

import json
import logging
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest
from PIL import Image

import vyrcolor
from conftest import random_pixels
from vyrcolor.batch import convert_batch

distributed = pytest.importorskip("distributed")

GOOD, BROKEN = 240, 6


@pytest.fixture(scope="module")
def batch_inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("batch-in")
    adobe = vyrcolor.Profile.adobe_rgb().bytes
    good = []
    for i in range(GOOD):
        path = folder / f"photo{i:03}.png"
        # 16-bit pixels through Pillow's raw 16-bit gray path would lose their
        # colour, so the module writes them.
        vyrcolor.write_image(path, random_pixels((64, 80, 3), numpy.uint16, seed=i), vyrcolor.Profile.adobe_rgb(),
                             png_level=1)
        good.append(str(path))
    broken = []
    whole = (folder / "photo000.png").read_bytes()
    for i, content in enumerate([whole[:200], whole[:len(whole) // 2], b"", b"not an image at all",
                                 b"\x89PNG\r\n\x1a\n" + b"\0" * 40, b"\xff\xd8\xff\xe0junk"]):
        path = folder / f"broken{i}.png"
        path.write_bytes(content)
        broken.append(str(path))
    del adobe
    return good, broken


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, host="127.0.0.1",
                                       dashboard_address=None, silence_logs=logging.CRITICAL)
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


def check_outputs(out_dir, good, broken, result, expected_bytes):
    records = {r["input"]: r for r in result["files"]}
    assert (result["converted"], result["failed"], result["total"]) == (len(good), len(broken), len(good) + len(broken))
    for src in broken:
        assert not records[src]["ok"] and os.path.basename(src) in records[src]["error"]
        assert not os.path.exists(os.path.join(out_dir, os.path.basename(src)))
    for src in good:
        assert records[src]["ok"], records[src]
        assert records[src]["profile_source"] == "embedded"
    # Complete files and nothing else: every good file once, no temporaries.
    assert sorted(os.listdir(out_dir)) == sorted(os.path.basename(src) for src in good)
    for src in good[::40]:
        with open(os.path.join(out_dir, os.path.basename(src)), "rb") as f:
            assert f.read() == expected_bytes[src]
    for src in good:
        Image.open(os.path.join(out_dir, os.path.basename(src))).load()


@pytest.fixture(scope="module")
def expected_bytes(batch_inputs, tmp_path_factory):
    good, _ = batch_inputs
    folder = tmp_path_factory.mktemp("expected")
    expected = {}
    for src in good[::40]:
        out = folder / os.path.basename(src)
        vyrcolor.convert_file(src, out, to="srgb")
        expected[src] = out.read_bytes()
    return expected


def test_a_batch_on_three_workers(client, batch_inputs, expected_bytes, tmp_path):
    good, broken = batch_inputs
    seen = []
    result = convert_batch(client, good + broken, tmp_path, to="srgb", on_result=seen.append)
    check_outputs(str(tmp_path), good, broken, result, expected_bytes)
    assert len(seen) == len(good) + len(broken)
    assert [r["input"] for r in result["files"]] == good + broken


def worker_writing(pids, temporary):
    """The worker process that holds `temporary` open, or None."""
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == temporary:
                        return pid
                except OSError:
                    continue
        except OSError:
            continue
    return None


def test_a_worker_killed_in_the_middle_of_a_file(client, batch_inputs, expected_bytes, tmp_path):
    good, broken = batch_inputs
    pids = list(client.run(os.getpid).values())
    killed = {}
    done = threading.Event()

    def killer():
        # Waits for a worker to be writing a file, then kills it at once.
        while not done.is_set() and not killed:
            for entry in os.scandir(tmp_path):
                if ".vyrtmp-" in entry.name:
                    pid = worker_writing(pids, entry.path)
                    if pid:
                        os.kill(pid, signal.SIGKILL)
                        killed["pid"], killed["temporary"] = pid, entry.path
                        break
            time.sleep(0.0005)

    watcher = threading.Thread(target=killer)
    watcher.start()
    try:
        result = convert_batch(client, good + broken, tmp_path, to="srgb")
    finally:
        done.set()
        watcher.join()
    assert killed, "no worker was caught writing a file"
    # The killed worker's file was converted again elsewhere, whole; what it
    # left half-written is gone.
    assert not os.path.exists(killed["temporary"])
    check_outputs(str(tmp_path), good, broken, result, expected_bytes)
    assert killed["pid"] not in client.run(os.getpid).values()


def test_threads_per_file_follow_the_processors_the_process_may_run_on():
    """Off a worker, a file's default threads are the processors of the
    process: one under taskset -c with one processor, whatever the machine has."""
    taskset = shutil.which("taskset")
    if taskset is None:
        pytest.skip("taskset is wanted")
    run = subprocess.run([taskset, "-c", str(min(os.sched_getaffinity(0))), sys.executable, "-c",
                          "from vyrcolor.batch import _conversion_threads; print(_conversion_threads(None))"],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "1"


def test_the_command_line(batch_inputs, tmp_path):
    good, broken = batch_inputs
    inputs = good[:12] + broken[:2]
    env = dict(os.environ)
    run = subprocess.run([sys.executable, "-m", "vyrcolor.batch", *inputs, "--out-dir", str(tmp_path / "text"),
                          "--to", "adobergb", "--workers", "2"], capture_output=True, text=True, env=env)
    assert run.returncode == 2 and "not a folder" in run.stderr
    os.mkdir(tmp_path / "text")
    run = subprocess.run([sys.executable, "-m", "vyrcolor.batch", *inputs, "--out-dir", str(tmp_path / "text"),
                          "--to", "adobergb", "--workers", "2"], capture_output=True, text=True, env=env)
    assert run.returncode == 1, run.stderr
    lines = run.stdout.strip().splitlines()
    assert lines[-1] == "12 of 14 files converted, see the messages above"
    assert sum(" -> " in line for line in lines) == 12
    assert run.stderr.count("vyrcolor.batch: ") >= 2
    os.mkdir(tmp_path / "json")
    run = subprocess.run([sys.executable, "-m", "vyrcolor.batch", *good[:5], "--out-dir", str(tmp_path / "json"),
                          "--workers", "1", "--json"], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    document = json.loads(run.stdout)
    assert (document["converted"], document["failed"]) == (5, 0)
    assert all(r["ok"] and r["output"].endswith(os.path.basename(r["input"])) for r in document["files"])
