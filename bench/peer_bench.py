#!/usr/bin/python3
"""Runs the workloads through each plug-in and prints Tonebird's CPU time over
each peer's, the median over the rounds, three ways:

- whole render: `tonebird-host render` to a 32-bit float WAV file, the user
  plus system time of the process (loading, MIDI reading, the plug-in, the
  level meter, interleaving, the tail scan, writing);
- plug-in alone: `tonebird-plugin-alone-bench`, the thread CPU time of
  effProcessEvents and processReplacing only, over the same blocks and event
  frames as the render (a fixed tail of one second), in microseconds per
  second of audio;
- mono render: Tonebird rendered with one output channel (MONO_OPTIONS,
  default `-c,1`) against each peer's ordinary render; only when the host's
  render has an option for the output channels.

- host and file alone: when NULL_PLUGINS names silent plug-ins of one and
  of two outputs (ONE,TWO), their renders of the silence, and what the
  second output (a second channel in the file) adds, against the first peer's
  silent render: the part of a two-channel render that is the host and the
  file rather than the plug-in; with FILE_BENCH (tonebird-file-write-bench)
  also the silence's file alone, one and two channels, through the host's
  writer and as plain writes of its bytes (what the system takes for them).

Each measurement is one child process pinned to one core (taskset), started
once the file system has written out what the ones before wrote. Within a
round every (workload, plug-in, way) pair runs once, in turn, so that the
machine's drift touches all alike; each round takes the plug-ins in another
order, and the heavy peers (HEAVY) take rounds of their own after the others.

Usage: peer_bench.py HOST ALONE CORE ROUNDS WORKLOAD_DIR OUT_DIR NAME=PLUGIN[:OPTIONS]...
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
    ("held1", "one held voice", True),
    ("chords", "16-voice chords", False),
    ("held", "128 held notes", False),
    ("dense", "dense short notes", True),
]
MONO = {"Nekobi"}
# Peers whose runs take a second or more (bench/README.md: the order of a round).
HEAVY = {"amsynth", "ZynAddSubFX"}


def run(command, capture=False):
    """Runs command; answers its user + system CPU seconds and its output.

    The file system first writes out what the commands before wrote, so that
    no measurement shares the machine with the writing of another's file."""
    os.sync()
    process = subprocess.Popen(command, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    output = process.stdout.read().decode() if capture else ""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (process.returncode, " ".join(command), errors))
    return usage.ru_utime + usage.ru_stime, output


def has_channels_option(host):
    process = subprocess.run([host, "render", "--help"], capture_output=True, text=True)
    text = process.stdout + process.stderr
    return "--channels" in text


def ratio_cells(times, workload, measured, peers, own_kind, their_kind):
    own = times.get((workload, measured, own_kind))
    cells = []
    for peer in peers:
        theirs = times.get((workload, peer, their_kind))
        if own is None or theirs is None:
            cells.append("-")
            continue
        ratios = [a / b if b > 0 else float("inf") for a, b in zip(own, theirs)]
        cells.append("%.2f" % statistics.median(ratios))
    return cells


def main():
    host, alone, core, rounds, workload_dir, out_dir = sys.argv[1:7]
    plugins = []
    for spec in sys.argv[7:]:
        name, rest = spec.split("=", 1)
        path, _, options = rest.partition(":")
        plugins.append((name, path, [o for o in options.split(",") if o]))
    measured = plugins[0][0]
    peers = [p[0] for p in plugins[1:]]
    mono_options = [o for o in os.environ.get("MONO_OPTIONS", "-c,1").split(",") if o]
    mono = has_channels_option(host)
    nulls = [p for p in os.environ.get("NULL_PLUGINS", "").split(",") if p]
    file_bench = os.environ.get("FILE_BENCH", "")
    silent_frames = "1323001"  # the silence's render: 30 s and its last frame
    times = {}
    # What ran just before a short render weighs on it: after a peer that
    # takes a second or more, the next few milliseconds cost more. So the
    # heavy peers take rounds of their own after the others, and within a
    # round the plug-ins take turns in another order each time.
    light = [p for p in plugins if p[0] not in HEAVY]
    heavy = [p for p in plugins if p[0] in HEAVY]
    schedule = [(light, r) for r in range(int(rounds))] + [(heavy, r) for r in range(int(rounds))]
    for group, round_number in schedule:
        if not group:
            continue
        print("%s round %d of %s" % ("light" if group is light else "heavy", round_number + 1, rounds),
              file=sys.stderr, flush=True)
        shift = round_number % len(group)
        ordered = group[shift:] + group[:shift]
        for workload, _, one_voice in WORKLOADS:
            song = os.path.join(workload_dir, workload + ".mid")
            for name, path, options in ordered:
                if name in MONO and not one_voice:
                    continue
                # Each render replaces its own file of the round before, as a
                # user rendering a song again does: replacing a file costs
                # the render in proportion to the file replaced, so the mono
                # render must not replace the two-channel one.
                def render(kind, extra):
                    return ["taskset", "-c", core, host, "render", path, song,
                            os.path.join(out_dir, "%s-%s-%s.wav" % (name, workload, kind)),
                            "--rate", "44100", "--block", "512", "--bits", "32f"] + options + extra
                # The mono render first: so it follows, as each peer's render
                # does, a run that wrote no file.
                if mono and name == measured:
                    seconds, _ = run(render("mono", mono_options))
                    times.setdefault((workload, name, "mono"), []).append(seconds)
                times.setdefault((workload, name, "render"), []).append(run(render("render", []))[0])
                program = []
                if "--program" in options:
                    program = ["--program", options[options.index("--program") + 1]]
                _, output = run(["taskset", "-c", core, alone, path, song, "--rate", "44100",
                                 "--block", "512"] + program, capture=True)
                cpu, audio = (float(x) for x in output.split())
                times.setdefault((workload, name, "alone"), []).append(cpu / audio * 1e6)

    # The host and the file alone, in rounds of their own after the others:
    # their files' writing would weigh on the renders that follow them.
    silence = os.path.join(workload_dir, "silence.mid")
    for round_number in range(int(rounds) if len(nulls) >= 2 and peers else 0):
        print("host and file round %d of %s" % (round_number + 1, rounds), file=sys.stderr,
              flush=True)
        peer_path, peer_options = plugins[1][1], plugins[1][2]
        commands = [(("file-peer",), [host, "render", peer_path, silence,
                                      os.path.join(out_dir, "file-peer.wav")] + peer_options)]
        own_path, own_options = plugins[0][1], plugins[0][2]
        commands.append((("file-own", "render"), [host, "render", own_path, silence,
                                                  os.path.join(out_dir, "file-own.wav")] + own_options))
        if mono:
            commands.append((("file-own", "mono"),
                             [host, "render", own_path, silence,
                              os.path.join(out_dir, "file-own-mono.wav")] + own_options + mono_options))
        for outputs, path in enumerate(nulls[:2], start=1):
            commands.append((("null", outputs), [host, "render", path, silence,
                                                 os.path.join(out_dir, "null-%d.wav" % outputs)]))
        for way in ["--writer", "--raw"] if file_bench else []:
            for channels in (1, 2):
                commands.append((("file", way, channels),
                                 [file_bench, way, silent_frames, str(channels),
                                  os.path.join(out_dir, "file%s-%d.wav" % (way, channels))]))
        for key, command in commands:
            if command[0] == host:
                command += ["--rate", "44100", "--block", "512", "--bits", "32f"]
            times.setdefault(key, []).append(run(["taskset", "-c", core] + command)[0])

    print("\nWhole render: CPU of %s over each peer's (user + system time), median of %s rounds"
          % (measured, rounds))
    print("| workload | %s s | %s |" % (measured, " | ".join(peers)))
    print("|---|---|%s|" % "|".join("---" for _ in peers))
    for workload, title, _ in WORKLOADS:
        own = times[(workload, measured, "render")]
        cells = ratio_cells(times, workload, measured, peers, "render", "render")
        print("| %s | %.3f | %s |" % (title, statistics.median(own), " | ".join(cells)))
    if mono:
        print("\nMono render (%s with %s) over each peer's render" % (measured, " ".join(mono_options)))
        print("| workload | %s s | %s |" % (measured, " | ".join(peers)))
        print("|---|---|%s|" % "|".join("---" for _ in peers))
        for workload, title, _ in WORKLOADS:
            own = times[(workload, measured, "mono")]
            cells = ratio_cells(times, workload, measured, peers, "mono", "render")
            print("| %s | %.3f | %s |" % (title, statistics.median(own), " | ".join(cells)))
    else:
        print("\nMono render: skipped, the host's render has no option for output channels")
    print("\nPlug-in alone: %s over each peer (effProcessEvents + processReplacing), "
          "median of %s rounds" % (measured, rounds))
    print("| workload | %s us/s | %s |" % (measured, " | ".join(peers)))
    print("|---|---|%s|" % "|".join("---" for _ in peers))
    for workload, title, _ in WORKLOADS:
        own = times[(workload, measured, "alone")]
        cells = ratio_cells(times, workload, measured, peers, "alone", "alone")
        print("| %s | %.1f | %s |" % (title, statistics.median(own), " | ".join(cells)))

    if len(nulls) >= 2 and peers:
        one, two = times[("null", 1)], times[("null", 2)]
        peer = times[("file-peer",)]
        print("\nHost and file alone: silent plug-ins of one and two outputs rendering the "
              "silence, and the silence's file alone, median of %s rounds of their own, "
              "against %s's silent render in the same rounds" % (rounds, peers[0]))
        print("| render | ms | over %s |" % peers[0])
        print("|---|---|---|")
        rows = [("one output (mono file)", one), ("two outputs (two-channel file)", two),
                ("the second channel (two - one)", [b - a for a, b in zip(one, two)])]
        own = times[("file-own", "render")]
        rows.append(("%s's silent render" % measured, own))
        if ("file-own", "mono") in times:
            own_mono = times[("file-own", "mono")]
            rows.append(("%s's mono render" % measured, own_mono))
            rows.append(("%s's second channel (render - mono render)" % measured,
                         [a - b for a, b in zip(own, own_mono)]))
        for way, title in (("--writer", "through the host's writer"), ("--raw", "its bytes alone")):
            if ("file", way, 1) in times:
                one_file, two_file = times[("file", way, 1)], times[("file", way, 2)]
                rows.append(("the file, %s: one channel" % title, one_file))
                rows.append(("the file, %s: two channels" % title, two_file))
                rows.append(("the file's second channel, %s" % title,
                             [b - a for a, b in zip(one_file, two_file)]))
        for title, values in rows:
            print("| %s | %.3f | %.3f |" % (title, statistics.median(values) * 1e3,
                                           statistics.median([v / p for v, p in zip(values, peer)])))

    print("\nmedians per plug-in (render: CPU seconds; alone: microseconds per second of audio):")
    for workload, title, _ in WORKLOADS:
        row = []
        for name, _, _ in plugins:
            if (workload, name, "render") not in times:
                continue
            row.append("%s %.3f s / %.1f us/s" % (name, statistics.median(times[(workload, name, "render")]),
                                                  statistics.median(times[(workload, name, "alone")])))
        print("  %-20s %s" % (title, ", ".join(row)))


if __name__ == "__main__":
    main()
