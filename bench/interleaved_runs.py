#!/usr/bin/env python3
"""Runs two or more commands on one tree in turn, N rounds, and prints each one's median wall time, its
first quartile, its fastest run and its median CPU time (user + system of the command and its threads).

    bench/interleaved_runs.py ROUNDS TREE COMMAND... [-- COMMAND...]...

A command may begin with NAME=VALUE words, set in its environment. The tree is given to each command as
its last argument, and its output is thrown away. On a shared machine the load moves from second to
second: commands that take turns meet the same load, so a difference of a few per cent between them means
more than between two runs of side_by_side.sh taken a minute apart.
"""
import os
import resource
import statistics
import subprocess
import sys
import time


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    rounds, tree = int(argv[1]), argv[2]
    commands, current = [], []
    for word in argv[3:]:
        if word == "--":
            commands.append(current)
            current = []
        else:
            current.append(word)
    commands.append(current)
    walls = [[] for _ in commands]
    cpus = [[] for _ in commands]
    for _ in range(rounds):
        for k, command in enumerate(commands):
            env, args = dict(os.environ), []
            for word in command:
                if not args and "=" in word and not word.startswith(("/", ".")):
                    name, value = word.split("=", 1)
                    env[name] = value
                else:
                    args.append(word)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run(args + [tree], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
            walls[k].append(time.perf_counter() - start)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus[k].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    print("load average before the last round's end: %.2f %.2f %.2f" % os.getloadavg())
    for k, command in enumerate(commands):
        wall = sorted(walls[k])
        print("%-60s wall median %7.1f ms  first quartile %7.1f  fastest %7.1f  cpu median %7.1f ms"
              % (" ".join(command)[-60:], 1000 * statistics.median(wall), 1000 * wall[len(wall) // 4],
                 1000 * wall[0], 1000 * statistics.median(cpus[k])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
