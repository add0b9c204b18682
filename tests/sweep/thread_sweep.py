#!/usr/bin/env python3
"""Runs the thread sweep: every resource and node class a script can make, in batches of a
few classes a process, each process in a scratch project of its own as the method sweep
makes them (method_sweep.py). For each class, four worker threads make, set up and free
objects of it outside the tree while the main thread runs frames of a small live level
(thread_sweep.h). The run fails when a process crashes, reports a sanitizer fault, or does
not finish in its time. A process that fails names the class it was at; the classes after
it in its batch are swept again in a process of their own, so every failing class is
listed; a batch that failed after its last class is swept again a class a process.

    thread_sweep.py SWEEP_EXECUTABLE [--jobs N] [--timeout S] [--sanitized] [--only REGEX]
                    [--batch N] [--objects N]
"""

import concurrent.futures
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import method_sweep  # noqa: E402


def sweep_batch(args, scratch, next_index, batch):
    """Sweeps the classes of one batch; returns the failures, each a class with its report,
    and the seconds the processes took."""
    failures = []
    seconds = 0.0
    while batch:
        arguments = ["threads", ",".join(batch), "--objects", str(args.objects)]
        code, out_text, err_text, call, took = method_sweep.run_process(
            args.sweep, os.path.join(scratch, "%05d" % next_index()), arguments, args.sanitized, args.timeout)
        seconds += took
        if code == 0 and ("swept " + ",".join(batch)) in out_text:
            break
        report = method_sweep.fault_report(code, err_text, args.timeout, call)
        at = call.split(".", 1)[0] if call else ""
        if at not in batch:
            if len(batch) == 1:
                failures.append((batch[0], report))
                break
            # A fault after the last class, or none named: each class alone says which.
            for name in batch:
                more, took = sweep_batch(args, scratch, next_index, [name])
                failures += more
                seconds += took
            break
        failures.append((at, report))
        batch = batch[batch.index(at) + 1:]
    return failures, seconds


def main():
    parser = method_sweep.sweep_arguments("sweep only the classes whose name matches")
    parser.add_argument("--batch", type=int, default=8, help="classes a process")
    parser.add_argument("--objects", type=int, default=24, help="objects each thread makes of a class")
    args = parser.parse_args()
    args.sweep = os.path.abspath(args.sweep)

    scratch = tempfile.mkdtemp(prefix="zarvo-thread-sweep-")
    started = time.monotonic()
    try:
        listed = method_sweep.list_targets(args.sweep, scratch, args.sanitized, "--list-threads", ("resource", "node"),
                                           args.only, "thread sweep: no classes listed")
        if listed is None:
            return 1
        classes = [name for _, name in listed]

        counter = iter(range(1 << 30))
        counter_lock = threading.Lock()

        def next_index():
            with counter_lock:
                return next(counter)

        batches = [classes[i:i + args.batch] for i in range(0, len(classes), args.batch)]
        failed = []
        slowest = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = {pool.submit(sweep_batch, args, scratch, next_index, batch): batch for batch in batches}
            for future in concurrent.futures.as_completed(futures):
                failures, seconds = future.result()
                slowest.append((seconds, futures[future][0] + "..."))
                for name, report in failures:
                    failed.append(name)
                    print("FAILED %s" % name)
                    for line in report:
                        print("    " + line)
                    sys.stdout.flush()
        slowest.sort(reverse=True)
        print("slowest batches: " + ", ".join("%s %.0f s" % (n, s) for s, n in slowest[:8]))
        print("thread sweep: %d classes in %d batches in %.0f s on %d jobs" % (len(classes), len(batches),
                                                                             time.monotonic() - started, args.jobs))
        print("thread sweep: %d classes passed, %d failed" % (len(classes) - len(failed), len(failed)))
        return 1 if failed else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
