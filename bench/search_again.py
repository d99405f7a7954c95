#!/usr/bin/env python3
"""Searches one tree three times in a row with each tool, and prints side by side, for every tool, the
median wall time and bytes read from the disk of

  first   the first search, the page cache dropped before it, whatever the tool keeps between runs
          cleared (Sorvane's cache folder is a new empty one, rmlint's extended attributes removed);
  second  the same search again, the page cache dropped again: what the tool kept from the first one is
          all it has over the first;
  changed a search once CHANGED files have been rewritten (one byte in the middle flipped, the size
          kept; every other one with its modification time put back), the tree in the page cache.

    bench/search_again.py [--runs N] [--driver PATH] [--before PATH] [--tools "sorvane sorvane-no-cache
                          jdupes rmlint rmlint-xattr"] [--changed N] [--markdown] [--label NAME] TREE

Rounds take turns between the tools, so that every tool meets the same load; the figures are the medians
of the N rounds (default 5). Bytes read are the tool's and its children's reads from block devices
(getrusage's input blocks, /proc/PID/io read_bytes), so a read served by the page cache counts nothing.

sorvane is the headless driver searching as the window does, its cache included where it has one;
sorvane-no-cache the same with --no-cache, skipped with a message when the driver has no such option.
--before PATH adds sorvane-before, another build's driver searching with its cache, in the same rounds:
a change judged against the build before it on the same load.
Every tool's groups are checked against jdupes's of the same tree (the changed tree for the third
search): the last column counts the rounds whose three searches all found them. A difference is printed;
the exit status is 1 when Sorvane's groups differ (a peer that trusts a date put back is a finding). The changed files are put back as they were
after each tool's turn, and rmlint's attributes are removed at the end.

Only root may drop the page cache: the script refuses otherwise.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DRIVER = os.path.join(HERE, "..", "build", "bench", "driver", "sorvane_find_duplicates")
RMLINT_PREFIX = "user.rmlint."


def drop_page_cache():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def regular_files(tree):
    found = []
    for folder, folders, names in os.walk(tree):
        folders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append(path)
    return found


def read_all(paths):
    """Brings the tree into the page cache."""
    for path in paths:
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass


def groups_of(text):
    groups, current = [], []
    for line in text.split(b"\n"):
        if line.strip():
            current.append(line)
        elif current:
            groups.append(current)
            current = []
    if current:
        groups.append(current)
    return sorted(sorted(g) for g in groups if len(g) > 1)


def timed(command, env=None, cwd=None):
    """Wall seconds, bytes read from the disk, and the groups printed."""
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        out.seek(0)
        text = out.read()
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):  # 1: nothing found, for some tools
        sys.stderr.write(f"search_again: {' '.join(command)} exited with {code}\n")
    return wall, usage.ru_inblock * 512, groups_of(text)


class Changes:
    """CHANGED files that have a file of their size, spread over the tree: rewritten with one byte of
    the middle flipped, the size kept, every other one with its times put back; restore() undoes it."""

    def __init__(self, files, count):
        by_size = {}
        for path in files:
            by_size.setdefault(os.path.getsize(path), []).append(path)
        candidates = sorted(p for paths in by_size.values() if len(paths) > 1 for p in paths)
        step = max(1, len(candidates) // max(1, count))
        self.paths = candidates[::step][:count]
        self.saved = {}

    def apply(self):
        for k, path in enumerate(self.paths):
            info = os.stat(path)
            with open(path, "rb") as f:
                data = f.read()
            self.saved[path] = (data, info.st_atime_ns, info.st_mtime_ns)
            changed = bytearray(data)
            changed[len(changed) // 2] ^= 0xFF
            with open(path, "r+b") as f:
                f.write(changed)
            if k % 2 == 1:
                os.utime(path, ns=(info.st_atime_ns, info.st_mtime_ns))  # as touch -d puts a date back

    def restore(self):
        for path, (data, atime, mtime) in self.saved.items():
            with open(path, "r+b") as f:
                f.write(data)
            os.utime(path, ns=(atime, mtime))
        self.saved = {}


def clear_rmlint_attributes(files):
    for path in files:
        try:
            for name in os.listxattr(path):
                if name.startswith(RMLINT_PREFIX):
                    os.removexattr(path, name)
        except OSError:
            pass


def driver_has_no_cache(driver, work):
    empty = tempfile.mkdtemp(dir=work)
    result = subprocess.run([driver, "--no-cache", empty], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return result.returncode != 2  # 2: a usage error


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--driver", default=DEFAULT_DRIVER)
    parser.add_argument("--before", default=None)
    parser.add_argument("--tools", default="sorvane sorvane-no-cache jdupes rmlint rmlint-xattr")
    parser.add_argument("--changed", type=int, default=20)
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--label", default=None)
    parser.add_argument("tree")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("search_again: only root may drop the page cache")
    tree = os.path.abspath(args.tree)
    label = args.label or os.path.basename(tree.rstrip("/"))
    work = tempfile.mkdtemp(prefix="sorvane-search-again.")
    try:
        return run(args, tree, label, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(args, tree, label, work):
    files = regular_files(tree)
    changes = Changes(files, args.changed)
    tools = []
    wanted = args.tools.split()
    if args.before:
        wanted.insert(wanted.index("sorvane") + 1 if "sorvane" in wanted else 0, "sorvane-before")
    for tool in wanted:
        if tool == "sorvane-before" and not os.access(args.before, os.X_OK):
            sys.exit(f"search_again: no driver at {args.before}")
        elif tool.startswith("sorvane") and tool != "sorvane-before" and not os.access(args.driver, os.X_OK):
            sys.stderr.write(f"search_again: skipping {tool}: no driver at {args.driver}\n")
        elif tool == "sorvane-no-cache" and not driver_has_no_cache(args.driver, work):
            sys.stderr.write("search_again: skipping sorvane-no-cache: the driver has no --no-cache\n")
        elif tool.startswith(("jdupes", "rmlint")) and not shutil.which(tool.split("-")[0]):
            sys.stderr.write(f"search_again: skipping {tool}: not installed (Debian package)\n")
        elif tool not in ("sorvane", "sorvane-before", "sorvane-no-cache", "jdupes", "rmlint", "rmlint-xattr"):
            sys.exit(f"search_again: unknown tool '{tool}'")
        else:
            tools.append(tool)

    def command(tool):
        return {
            "sorvane": [args.driver, tree],
            "sorvane-before": [args.before, tree],
            "sorvane-no-cache": [args.driver, "--no-cache", tree],
            "jdupes": ["jdupes", "-r", "-q", tree],
            "rmlint": ["rmlint", "-T", "df", "-o", "fdupes", tree],
            "rmlint-xattr": ["rmlint", "-T", "df", "-o", "fdupes", "--xattr", tree],
        }[tool]

    # The groups every tool must find: jdupes's, before and after the change.
    reference = timed(["jdupes", "-r", "-q", tree])[2]
    changes.apply()
    reference_changed = timed(["jdupes", "-r", "-q", tree])[2]
    changes.restore()

    load_before = open("/proc/loadavg").read().split()[:3]
    figures = {tool: {"first": [], "second": [], "changed": []} for tool in tools}
    mismatches = []
    right_rounds = {tool: 0 for tool in tools}
    for round_number in range(args.runs):
        for tool in tools:
            env = dict(os.environ)
            env["XDG_CACHE_HOME"] = tempfile.mkdtemp(dir=work)  # a cache the tool has never written
            if tool == "rmlint-xattr":
                clear_rmlint_attributes(files)
            right = True
            for step in ("first", "second", "changed"):
                if step == "changed":
                    changes.apply()
                    read_all(files)
                else:
                    drop_page_cache()
                wall, read, groups = timed(command(tool), env=env, cwd=work)
                figures[tool][step].append((wall, read))
                expected = reference_changed if step == "changed" else reference
                if groups != expected:
                    right = False
                    mismatches.append(f"{tool}, round {round_number + 1}, {step} search: {len(groups)} groups, "
                                      f"jdupes {len(expected)}")
            right_rounds[tool] += right
            changes.restore()
            shutil.rmtree(env["XDG_CACHE_HOME"], ignore_errors=True)
    clear_rmlint_attributes(files)
    load_after = open("/proc/loadavg").read().split()[:3]

    def median(tool, step, k):
        return statistics.median(v[k] for v in figures[tool][step])

    jdupes_first = median("jdupes", "first", 0) if "jdupes" in tools else None
    rows = []
    for tool in tools:
        row = [tool]
        for step in ("first", "second", "changed"):
            row += [f"{median(tool, step, 0):.3f}", f"{median(tool, step, 1) / 1e6:.1f}"]
        row.append(f"{median(tool, 'first', 0) / jdupes_first:.2f}" if jdupes_first else "-")
        row.append(f"{median(tool, 'second', 0) / jdupes_first:.2f}" if jdupes_first else "-")
        row.append(f"{right_rounds[tool]} of {args.runs}")
        rows.append(row)
    head = ["tool", "first cold s", "MB read", "second cold s", "MB read", "changed warm s", "MB read",
            "first / jdupes first", "second / jdupes first", "groups right"]
    if args.markdown:
        print("| tree | " + " | ".join(head) + " |")
        print("|---" * (len(head) + 1) + "|")
        for row in rows:
            print(f"| {label} | " + " | ".join(row) + " |")
        print(f"<!-- {len(files)} files, {len(reference)} groups ({len(reference_changed)} after {len(changes.paths)} "
              f"files changed); medians of {args.runs}; load {' '.join(load_before)} before, {' '.join(load_after)} after -->")
    else:
        widths = [max(len(head[k]), *(len(r[k]) for r in rows)) for k in range(len(head))]
        print("  ".join(h.rjust(w) for h, w in zip(head, widths)))
        for row in rows:
            print("  ".join(c.rjust(w) for c, w in zip(row, widths)))
        print(f"{label}: {len(files)} files, {len(reference)} groups ({len(reference_changed)} after "
              f"{len(changes.paths)} files changed), medians of {args.runs}; load {' '.join(load_before)} "
              f"before, {' '.join(load_after)} after")
    for line in mismatches:
        sys.stderr.write(f"search_again: different groups: {line}\n")
    return 1 if any(right_rounds[t] < args.runs for t in tools if t.startswith("sorvane")) else 0


if __name__ == "__main__":
    sys.exit(main())
