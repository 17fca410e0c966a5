#!/usr/bin/python3
"""Renders the workloads through each plug-in with tonebird-host render and
prints Tonebird's CPU time over each peer's, the median over the rounds.

Each render is one child process pinned to one core (taskset); its CPU time
is the user plus system time the kernel reports for it. Within a round every
(workload, plug-in) pair renders once, in turn, so that the machine's drift
touches all alike.

Usage: peer_bench.py HOST CORE ROUNDS WORKLOAD_DIR OUT_DIR NAME=PLUGIN[:OPTIONS]...
The first plug-in is the one measured (Tonebird); OPTIONS are extra render
options separated by commas (for example --program,3). A plug-in named in
MONO is played only in the workloads of one voice at a time.
"""
import os
import statistics
import subprocess
import sys

WORKLOADS = [
    ("silence", "silence (no notes)", True),
    ("melody", "one-voice melody", True),
    ("chords", "16-voice chords", False),
    ("held", "128 held notes", False),
    ("dense", "dense short notes", True),
]
MONO = {"Nekobi"}


def cpu_seconds(command):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (process.returncode, " ".join(command), errors))
    return usage.ru_utime + usage.ru_stime


def main():
    host, core, rounds, workload_dir, out_dir = sys.argv[1:6]
    plugins = []
    for spec in sys.argv[6:]:
        name, rest = spec.split("=", 1)
        path, _, options = rest.partition(":")
        plugins.append((name, path, [o for o in options.split(",") if o]))
    times = {}
    for round_number in range(int(rounds)):
        print("round %d of %s" % (round_number + 1, rounds), file=sys.stderr, flush=True)
        for workload, _, one_voice in WORKLOADS:
            for name, path, options in plugins:
                if name in MONO and not one_voice:
                    continue
                command = ["taskset", "-c", core, host, "render", path,
                           os.path.join(workload_dir, workload + ".mid"),
                           os.path.join(out_dir, "%s-%s.wav" % (name, workload)),
                           "--rate", "44100", "--block", "512", "--bits", "32f"] + options
                times.setdefault((workload, name), []).append(cpu_seconds(command))

    measured = plugins[0][0]
    peers = [p[0] for p in plugins[1:]]
    print("\nCPU of %s over each peer's (user + system time), median of %s rounds"
          % (measured, rounds))
    print("| workload | %s s | %s |" % (measured, " | ".join(peers)))
    print("|---|---|%s|" % "|".join("---" for _ in peers))
    for workload, title, _ in WORKLOADS:
        own = times[(workload, measured)]
        cells = []
        for peer in peers:
            theirs = times.get((workload, peer))
            if theirs is None:
                cells.append("-")
                continue
            ratios = [a / b if b > 0 else float("inf") for a, b in zip(own, theirs)]
            cells.append("%.2f" % statistics.median(ratios))
        print("| %s | %.3f | %s |" % (title, statistics.median(own), " | ".join(cells)))
    print("\nmedian CPU seconds per render:")
    for workload, title, _ in WORKLOADS:
        row = ["%s %.3f" % (name, statistics.median(times[(workload, name)]))
               for name, _, _ in plugins if (workload, name) in times]
        print("  %-20s %s" % (title, ", ".join(row)))


if __name__ == "__main__":
    main()
