#!/usr/bin/env python3
"""Runs the method sweep: one process a class (and a process an engine singleton), each in
a scratch project of its own, with HOME and the user data folder inside it, so that the
relative paths among the hostile values and user:// stay inside it. A process may use a
bounded amount of memory and time. The run fails when a process crashes, reports a
sanitizer fault, or does not finish in its time; an error report of the engine's for a
bad argument is the sound outcome.

    method_sweep.py SWEEP_EXECUTABLE [--jobs N] [--timeout S] [--sanitized] [--only REGEX] [--dig N]

--dig N looks past the first fault of a target: a failed target is swept again with the
method it failed in left out, up to N times, and every fault found is listed.
"""

import argparse
import concurrent.futures
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROJECT = 'config_version=4\n\n[application]\n\nconfig/name="sweep"\nrun/main_scene="res://main.tscn"\n'
MAIN_SCENE = '[zv_scene format=2]\n\n[node name="Main" type="Node"]\n'

# The lines of a report that say what went wrong and where.
REPORT_LINE = re.compile(r"runtime error|ERROR: AddressSanitizer|WARNING: ThreadSanitizer|SUMMARY:|^\s+#[0-9] |"
                         r"Segmentation fault|Aborted|out of memory|rss limit", re.IGNORECASE)


def make_project(root):
    """A project two folders below root, so that paths climbing two folders stay in root."""
    project = os.path.join(root, "w1", "w2", "project")
    os.makedirs(project)
    os.makedirs(os.path.join(root, "home", ".local", "share"))
    os.makedirs(os.path.join(root, "tmp"))
    with open(os.path.join(project, "project.zarvo"), "w") as f:
        f.write(PROJECT)
    with open(os.path.join(project, "main.tscn"), "w") as f:
        f.write(MAIN_SCENE)
    return project


def environment(root, sanitized):
    env = dict(os.environ)
    env["HOME"] = os.path.join(root, "home")
    env["XDG_DATA_HOME"] = os.path.join(root, "home", ".local", "share")
    env["TMPDIR"] = os.path.join(root, "tmp")
    env["SWEEP_CALL_FILE"] = os.path.join(root, "call.txt")
    if sanitized:
        # Objects a hostile call leaves without an owner are the script's loss, not the
        # engine's: leaks are not looked for here.
        env["ASAN_OPTIONS"] = ("detect_leaks=0:halt_on_error=1:abort_on_error=0:allocator_may_return_null=1:"
                               "rss_limit_mb=3072:max_allocation_size_mb=1024:handle_abort=1")
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        # The first race report ends the process, while the call file still names the call
        # it came in.
        env["TSAN_OPTIONS"] = (env.get("TSAN_OPTIONS", "") + ":halt_on_error=1").lstrip(":")
    return env


def plain_limits():
    # A plain build's address space; the sanitizers reserve far more and limit the
    # resident size themselves.
    limit = 4 << 30
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    sanitized_limits()


def sanitized_limits():
    # A call that reports an error in an endless loop fills its output: that is a hang.
    limit = 512 << 20
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


def read_tail(path, size=1 << 20):
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        f.seek(max(0, f.tell() - size))
        return f.read().decode("utf-8", "replace")


def run_process(sweep, root, arguments, sanitized, timeout):
    """Runs the sweep program with arguments in a scratch project under root. Returns its
    exit code (None when it did not finish in timeout seconds, and was killed), the tails
    of its output and errors, the call under way at its end and the seconds it took."""
    project = make_project(root)
    env = environment(root, sanitized)
    out_path = os.path.join(root, "stdout.txt")
    err_path = os.path.join(root, "stderr.txt")
    start = time.monotonic()
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen([sweep] + arguments + ["--path", project, "--fixed-fps", "60"], cwd=project, env=env,
                                stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                preexec_fn=sanitized_limits if sanitized else plain_limits, start_new_session=True)
        try:
            code = proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            code = None
    seconds = time.monotonic() - start
    out_text = read_tail(out_path)
    err_text = read_tail(err_path)
    try:
        with open(os.path.join(root, "call.txt"), "rb") as f:
            call = f.read().split(b"\0")[0].decode("utf-8", "replace")
    except OSError:
        call = None
    shutil.rmtree(root, ignore_errors=True)
    return code, out_text, err_text, call, seconds


def fault_report(code, err_text, timeout, call):
    """The lines that say how a failed process ended and where."""
    report = [line for line in err_text.splitlines() if REPORT_LINE.search(line)][:24]
    if code is None:
        report.insert(0, "did not finish in %d s" % timeout)
    elif not report:
        report = err_text.splitlines()[-12:]
    report.insert(0, "exit code %s" % code)
    if call is not None:
        report.insert(0, "in " + call)
    return report


def run_target(sweep, scratch, index, kind, name, sanitized, timeout, left_out=()):
    arguments = [kind, name]
    for method in left_out:
        arguments += ["--skip-method", method]
    code, out_text, err_text, call, seconds = run_process(sweep, os.path.join(scratch, "%04d" % index), arguments,
                                                          sanitized, timeout)
    failed = code != 0 or ("swept " + name) not in out_text
    report = []
    method = ""
    if failed:
        report = fault_report(code, err_text, timeout, call)
        # NAME.method(value): the method the fault came in.
        if call is not None and call.startswith(name + "."):
            method = call[len(name) + 1:].split("(")[0]
    summary = ""
    for line in out_text.splitlines():
        if line.startswith("swept "):
            summary = line
    return kind, name, failed, report, seconds, summary, method


def list_targets(sweep, scratch, sanitized, flag, kinds, only, nothing_listed):
    """Asks the sweep program (run with FLAG in a scratch project) what it can sweep: the
    (kind, name) pairs of the listed KINDS whose name matches ONLY. None, after the
    program's error output and the line NOTHING_LISTED, when it lists nothing or fails."""
    root = os.path.join(scratch, "list")
    project = make_project(root)
    listing = subprocess.run([sweep, flag, "--path", project], cwd=project, env=environment(root, sanitized),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=300)
    targets = []
    for line in listing.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split(" ", 1)
        if len(parts) == 2 and parts[0] in kinds and (only is None or re.search(only, parts[1])):
            targets.append((parts[0], parts[1]))
    if listing.returncode != 0 or not targets:
        sys.stderr.write(listing.stderr.decode("utf-8", "replace")[-4000:])
        print("%s (exit code %d)" % (nothing_listed, listing.returncode))
        return None
    return targets


def sweep_arguments(p_only_help):
    """The options both sweeps take: the program, jobs, the time a process may take,
    a sanitizer build and a filter on the names."""
    parser = argparse.ArgumentParser()
    parser.add_argument("sweep")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--timeout", type=int, default=240)
    parser.add_argument("--sanitized", action="store_true")
    parser.add_argument("--only", default=None, help=p_only_help)
    return parser


def main():
    parser = sweep_arguments("sweep only the targets whose name matches")
    parser.add_argument("--dig", type=int, default=0, help="sweep a failed target again without the method it failed in, up to N times")
    args = parser.parse_args()
    args.sweep = os.path.abspath(args.sweep)

    scratch = tempfile.mkdtemp(prefix="zarvo-sweep-")
    started = time.monotonic()
    try:
        targets = list_targets(args.sweep, scratch, args.sanitized, "--list", ("class", "singleton"), args.only,
                               "method sweep: no targets listed")
        if targets is None:
            return 1

        failures = []
        slowest = []
        def sweep_one(index, kind, name):
            left_out = []
            first = None
            while True:
                result = run_target(args.sweep, scratch, index, kind, name, args.sanitized, args.timeout, left_out)
                first = first or result
                _, _, failed, report, seconds, _, method = result
                if failed and left_out:
                    print("  %s %s without %s:" % (kind, name, ", ".join(left_out)))
                    for line in report:
                        print("    " + line)
                    sys.stdout.flush()
                if not failed or not method or len(left_out) >= args.dig or method in left_out:
                    return first
                left_out.append(method)

        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(sweep_one, i, kind, name) for i, (kind, name) in enumerate(targets)]
            for future in concurrent.futures.as_completed(futures):
                kind, name, failed, report, seconds, summary, _ = future.result()
                slowest.append((seconds, name))
                if failed:
                    failures.append((kind, name, report))
                    print("FAILED %s %s" % (kind, name))
                    for line in report:
                        print("    " + line)
                    sys.stdout.flush()
        slowest.sort(reverse=True)
        print("slowest: " + ", ".join("%s %.0f s" % (n, s) for s, n in slowest[:8]))
        print("method sweep: %d targets in %.0f s on %d jobs" % (len(targets), time.monotonic() - started, args.jobs))
        print("method sweep: %d targets passed, %d failed" % (len(targets) - len(failures), len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
