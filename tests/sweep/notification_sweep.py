#!/usr/bin/env python3
"""Runs the notification sweep: one process a node class, in a scratch project of its own as
the method sweep makes them (method_sweep.py), each sending a node of the class every
notification number the engine defines, by hand and propagated to a small branch. The run
fails when a process crashes, reports a sanitizer fault, or does not finish in its time; the
engine's report for a number a script may not send is the sound outcome.

    notification_sweep.py SWEEP_EXECUTABLE [--jobs N] [--timeout S] [--sanitized] [--only REGEX]
"""

import concurrent.futures
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import method_sweep  # noqa: E402


def main():
    args = method_sweep.sweep_arguments("sweep only the classes whose name matches").parse_args()
    args.sweep = os.path.abspath(args.sweep)

    scratch = tempfile.mkdtemp(prefix="zarvo-notification-sweep-")
    started = time.monotonic()
    try:
        listed = method_sweep.list_targets(args.sweep, scratch, args.sanitized, "--list-nodes", ("node",), args.only,
                                           "notification sweep: no node classes listed")
        if listed is None:
            return 1
        classes = [name for _, name in listed]

        failures = 0
        slowest = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(method_sweep.run_target, args.sweep, scratch, i, "notifications", name,
                                   args.sanitized, args.timeout) for i, name in enumerate(classes)]
            for future in concurrent.futures.as_completed(futures):
                _, name, failed, report, seconds, _, _ = future.result()
                slowest.append((seconds, name))
                if failed:
                    failures += 1
                    print("FAILED %s" % name)
                    for line in report:
                        print("    " + line)
                    sys.stdout.flush()
        slowest.sort(reverse=True)
        print("slowest: " + ", ".join("%s %.0f s" % (n, s) for s, n in slowest[:8]))
        print("notification sweep: %d node classes in %.0f s on %d jobs" % (len(classes), time.monotonic() - started,
                                                                           args.jobs))
        print("notification sweep: %d classes passed, %d failed" % (len(classes) - failures, failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
