"""Batch conversion across the workers of a Dask cluster.

    python3 -m vyrcolor.batch IN... --out-dir DIR --to P [--scheduler ADDRESS]
                              [--workers N] [--json] [convert's options]

Every input file becomes one task, run on a worker with ``convert_file``
(the same code and the same bytes as ``vyrcolor-cli convert``), its output
``DIR/<the input's name>``. Inputs and outputs lie on a filesystem that
every worker sees. Without ``--scheduler`` a local cluster of ``--workers``
worker processes is started on this machine, on the loopback interface. The
summary is the tool's: a line per file converted, a message per file that
was not, and "N of M files converted"; or one JSON document with ``--json``.
The exit status is 1 when any file was not converted; the others still are.

A worker that dies mid-file leaves no partial output: the tool writes under
a temporary name that is renamed only once the file is complete, and Dask
runs the dead worker's files again on the others. The temporaries such a
worker leaves behind are removed when the batch ends.

The same as a function: ``convert_batch(client, inputs, out_dir, to=...)``
with a ``distributed.Client``.
"""

import argparse
import glob
import json
import os
import sys
import time
from typing import Any, Dict, Iterable, List, Optional

# Tasks in flight at once per worker thread: enough to keep every worker busy
# while the scheduler holds a bounded number of tasks, however large the batch.
_TASKS_PER_THREAD = 8


def _conversion_threads(requested: Optional[int]) -> int:
    """Threads for one file on this worker: the processors the worker may run
    on (its affinity mask, no more than its cgroup's CPU quota) shared among
    the files it converts at once."""
    if requested:
        return int(requested)
    try:
        from distributed import get_worker
        worker = get_worker()
        state = getattr(worker, "state", worker)
        files_at_once = max(1, state.nthreads)
    except ValueError:  # not on a worker
        files_at_once = 1
    from vyrcolor import _vyrcolor
    return max(1, _vyrcolor._usable_processors() // files_at_once)


def convert_one(src: str, dst: str, to, options: Dict[str, Any]) -> Dict[str, Any]:
    """The task: one file converted on a worker. Returns convert_file's
    record with ``ok`` True, or ``ok`` False and the ``error``."""
    import vyrcolor

    options = dict(options)
    options["threads"] = _conversion_threads(options.get("threads"))
    try:
        record = vyrcolor.convert_file(src, dst, to=to, **options)
        record["ok"] = True
        return record
    except (vyrcolor.Error, OSError, ValueError) as error:
        return {"input": src, "output": dst, "ok": False, "error": str(error)}


def _outputs_for(inputs: List[str], out_dir: str) -> List[str]:
    outputs, seen = [], set()
    for src in inputs:
        dst = os.path.join(out_dir, os.path.basename(src))
        if dst in seen:
            raise ValueError(f"two inputs would both be written to {dst}")
        seen.add(dst)
        outputs.append(dst)
    return outputs


def _remove_left_temporaries(outputs: Iterable[str]) -> int:
    """Removes the temporary files that workers which died mid-file left
    beside the outputs (the tool's `.NAME.vyrtmp-XXXXXX`); how many."""
    removed = 0
    for dst in outputs:
        folder, name = os.path.split(dst)
        for left in glob.glob(os.path.join(glob.escape(folder or "."), "." + glob.escape(name) + ".vyrtmp-*")):
            try:
                os.remove(left)
                removed += 1
            except FileNotFoundError:
                pass
    return removed


def convert_batch(client, inputs: Iterable, out_dir, to="srgb", on_result=None, **options) -> Dict[str, Any]:
    """Converts every input file into ``out_dir`` on the workers of the
    ``distributed.Client`` ``client``, one task per file, as
    ``vyrcolor-cli convert IN... --out-dir DIR --to TO`` does. Options are
    convert_file's. ``on_result`` is called with each file's record as it
    completes (in the order they complete).

    Returns ``{"files": [record per input, in input order], "converted": n,
    "failed": n, "total": n, "seconds": s, "temporaries_removed": n}``; each
    record has ``ok``, and ``error`` when it is False. A file whose workers
    kept dying under it (Dask's allowed failures) is failed with that cause.
    """
    from distributed import as_completed

    started = time.perf_counter()
    inputs = [os.fspath(src) for src in inputs]
    out_dir = os.fspath(out_dir)
    if not os.path.isdir(out_dir):
        raise ValueError(f"{out_dir}: not a folder")
    outputs = _outputs_for(inputs, out_dir)
    records: List[Optional[Dict[str, Any]]] = [None] * len(inputs)
    threads = sum(client.nthreads().values()) or 1
    window = max(1, threads * _TASKS_PER_THREAD)
    pending = iter(range(len(inputs)))
    index_of = {}

    def submit(n: int) -> list:
        futures = []
        for i in pending:
            future = client.submit(convert_one, inputs[i], outputs[i], to, options, pure=False,
                                   key=f"vyrcolor-convert-{i}-{os.getpid()}-{time.monotonic_ns()}")
            index_of[future.key] = i
            futures.append(future)
            if len(futures) >= n:
                break
        return futures

    running = as_completed(submit(window))
    for future in running:
        i = index_of.pop(future.key)
        try:
            record = future.result()
        except Exception as error:  # the task itself failed: a worker died under it too often
            record = {"input": inputs[i], "output": outputs[i], "ok": False,
                      "error": f"{inputs[i]}: {type(error).__name__}: {error}"}
        records[i] = record
        if on_result:
            on_result(record)
        future.release()
        for more in submit(1):
            running.add(more)
    removed = _remove_left_temporaries(outputs)
    failed = sum(1 for r in records if not r["ok"])
    return {"files": records, "converted": len(records) - failed, "failed": failed, "total": len(records),
            "seconds": time.perf_counter() - started, "temporaries_removed": removed}


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m vyrcolor.batch",
                                description="Converts image files on the workers of a Dask cluster, as "
                                            "vyrcolor-cli convert IN... --out-dir DIR does.")
    p.add_argument("inputs", nargs="+", metavar="IN", help="image files (PNG, TIFF, JPEG)")
    p.add_argument("--out-dir", required=True, help="the folder the outputs go into, under the inputs' names")
    p.add_argument("--to", default="srgb", help="destination profile: srgb, adobergb or a profile file")
    p.add_argument("--scheduler", help="a Dask scheduler's address (tcp://HOST:8786); "
                                       "without it a local cluster is started")
    p.add_argument("--workers", type=int, default=None,
                   help="worker processes of the local cluster (default: one per 4 processors this process may use)")
    p.add_argument("--json", action="store_true", help="one JSON document instead of the summary")
    p.add_argument("--from", dest="from_", help="source profile for images that declare none")
    p.add_argument("--engine", choices=["lcms", "icm"])
    p.add_argument("--intent", choices=["perceptual", "relative", "saturation", "absolute"])
    p.add_argument("--threads", type=int, help="threads per file (default: a worker's processors shared among its files)")
    p.add_argument("--compress", choices=["none", "lzw", "deflate", "zstd"])
    p.add_argument("--png-level", type=int)
    p.add_argument("--quality", type=int)
    p.add_argument("--subsampling", type=int, choices=[444, 422, 420])
    p.add_argument("--max-pixels", type=int)
    return p


def main(argv: Optional[List[str]] = None) -> int:
    args = _parser().parse_args(argv)
    from distributed import Client, LocalCluster

    options = {key: getattr(args, key) for key in ("from_", "engine", "intent", "threads", "compress",
                                                    "png_level", "quality", "subsampling", "max_pixels")
               if getattr(args, key) is not None}
    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        from vyrcolor import _vyrcolor
        workers = args.workers or max(1, _vyrcolor._usable_processors() // 4)
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address=None, silence_logs=40)
        client = Client(cluster)

    def report(record):
        if args.json:
            return
        if record["ok"]:
            print(record["summary"], flush=True)
        else:
            print(f"vyrcolor.batch: {record['error']}", file=sys.stderr, flush=True)

    try:
        result = convert_batch(client, args.inputs, args.out_dir, to=args.to, on_result=report, **options)
    except ValueError as error:
        print(f"vyrcolor.batch: {error}", file=sys.stderr)
        return 2
    finally:
        client.close()
        if cluster:
            cluster.close()
    if args.json:
        json.dump(result, sys.stdout, indent=2)
        print()
    else:
        print(f"{result['converted']} of {result['total']} files converted"
              f"{', see the messages above' if result['failed'] else ''}")
    return 1 if result["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
