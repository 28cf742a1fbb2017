#!/usr/bin/env python3
"""Measures every benchmark figure against its peer in one run and prints one table.

Usage: figures.py BUILD_DIR DATA_DIR [--quick] [--only=scan|sound|cost|memory|idle|share|cold|disks]...

BUILD_DIR holds the Release build (bench executables and the shufflo program),
DATA_DIR the data of make_data.py. A display and a PulseAudio server must be
running (bench/run starts them). Absolute times on shared machines are noise, so
every figure is a ratio to a peer measured in the same run on the same data.
"""
import glob
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

import probes

TREE_FILES = 100_000
TREE_TRACKS = 80_000
SHARE_FILES = 10_000
SHARE_FOLDERS = 521
SHARE_DELAY_US = 1000
SHARE_GOAL = 0.20   # first sound from the share / find over the share
COLD_GOAL = 0.30    # cold first sound / mpv's cold first sound
TRACKLIST_TRACKS = 1_000_000
PATH_BYTES = 50 * 2  # a 50-character path in UTF-16


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ours, peer, ratio, goal, met, note=""):
        self.rows.append({"figure": figure, "ours": ours, "peer": peer, "ratio": ratio,
                          "goal": goal, "met": met, "note": note})
        print(f"  {figure}: ours {ours}, peer {peer}, ratio {ratio}, goal {goal}"
              f" -> {'met' if met else 'MISSED' if met is not None else '-'}", flush=True)

    def markdown(self):
        lines = ["| Figure | Ours | Peer | Ratio | Goal | Met |",
                 "|---|---|---|---|---|---|"]
        for r in self.rows:
            met = "yes" if r["met"] else ("**no**" if r["met"] is not None else "–")
            lines.append(f"| {r['figure']} | {r['ours']} | {r['peer']} | {r['ratio']} |"
                         f" {r['goal']} | {met} |")
        return "\n".join(lines)

    def plain(self):
        header = ["Figure", "Ours", "Peer", "Ratio", "Goal", "Met"]
        rows = [[r["figure"], r["ours"], r["peer"], r["ratio"], r["goal"],
                 "yes" if r["met"] else ("NO" if r["met"] is not None else "-")]
                for r in self.rows]
        widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(6)]
        out = []
        for row in [header] + rows:
            out.append("  ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())
            if row is header:
                out.append("  ".join("-" * w for w in widths))
        return "\n".join(out)


def find_executable(build, name):
    found = sorted(glob.glob(os.path.join(build, "**", name), recursive=True))
    found = [f for f in found if os.access(f, os.X_OK) and os.path.isfile(f)]
    if not found:
        raise RuntimeError(f"{name} not found under {build}: build it first")
    return found[0]


def sound_env():
    """The environment both players run in. The sound server is named outright:
    libpulse looks for it below the XDG config folder, which ours is given anew."""
    env = dict(os.environ)
    if env.get("PULSE_SERVER"):
        return env
    info = subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Server String:"):
            server = line.split(":", 1)[1].strip()
            env["PULSE_SERVER"] = server if ":" in server else "unix:" + server
    return env


def program_env(base, music_folder):
    """An environment whose XDG config folder holds a settings file naming the folder."""
    config = tempfile.mkdtemp(prefix="shufflo-bench-", dir=base)
    with open(os.path.join(config, "Shufflo.ini"), "w") as ini:
        ini.write(f"[Config]\nBaseDir={music_folder}/\nAutoStart=0\n")
    env = sound_env()
    env["XDG_CONFIG_HOME"] = config
    return env


def fmt(value, digits=2):
    return f"{value:,.{digits}f}"


def scan_figure(table, build, data, runs):
    tree = os.path.join(data, "tree")
    scan = [find_executable(build, "bench_scan"), tree]
    find = ["find", tree, "-type", "f"]

    def tracks_found(output):
        if int(output) != TREE_TRACKS:
            raise RuntimeError(f"the scan found {int(output)} tracks, expected {TREE_TRACKS}")

    def files_found(output):
        listed = output.count(b"\n")
        if listed != TREE_FILES:
            raise RuntimeError(f"find listed {listed} files, expected {TREE_FILES}")

    # One run of each to warm the cache, then the measured runs interleaved so that
    # a neighbour's load falls on both alike.
    probes.wall_seconds(scan, check_output=tracks_found)
    probes.wall_seconds(find, check_output=files_found)
    ours, peer = [], []
    for _ in range(runs):
        ours.append(probes.wall_seconds(scan, check_output=tracks_found)[0])
        peer.append(probes.wall_seconds(find, check_output=files_found)[0])
    o, p = probes.median(ours) * 1000, probes.median(peer) * 1000
    table.add(f"Scan of {TREE_FILES:,} files in 5,200 folders, median of {runs} (ms)",
              fmt(o, 1), f"{fmt(p, 1)} (find -type f)", fmt(o / p), "≤ 1.30", o / p <= 1.30)


def first_sound_figure(table, build, data, runs, watch, memory):
    tree = os.path.join(data, "tree")
    single = os.path.join(data, "single")
    shufflo = find_executable(build, "shufflo")
    tree_env = program_env(data, tree)
    ours_cmd = [shufflo]
    mpv_cmd = ["mpv", "--shuffle", "--no-video", tree]
    # Warm both: the first start of each loads its libraries from disk.
    probes.first_sound(ours_cmd, tree_env, watch)
    probes.first_sound(mpv_cmd, sound_env(), watch)
    ours, peer, ours_rss, peer_rss = [], [], [], []
    for _ in range(runs):
        t, rss = probes.first_sound(ours_cmd, tree_env, watch)
        ours.append(t)
        ours_rss.append(rss)
        t, rss = probes.first_sound(mpv_cmd, sound_env(), watch)
        peer.append(t)
        peer_rss.append(rss)
    o, p = probes.median(ours) * 1000, probes.median(peer) * 1000
    table.add(f"Time to first sound on the {TREE_FILES:,}-file tree, median of {runs} (ms)",
              fmt(o, 0), f"{fmt(p, 0)} (mpv --shuffle)", fmt(o / p), "≤ 0.35", o / p <= 0.35)

    # The same players on a folder of one file: what each needs without a library.
    single_env = program_env(data, single)
    one = os.path.join(single, "thirty-192k.mp3")
    ours_single = [probes.first_sound(ours_cmd, single_env, watch) for _ in range(3)]
    peer_single = [probes.first_sound(["mpv", "--no-video", one], sound_env(), watch)
                   for _ in range(3)]
    o1 = probes.median([t for t, _ in ours_single]) * 1000
    p1 = probes.median([t for t, _ in peer_single]) * 1000
    table.add("  the same from a folder of one file, median of 3 (ms)", fmt(o1, 0),
              f"{fmt(p1, 0)} (mpv --no-video)", fmt(o1 / p1), "–", None)
    ours_base = probes.median([rss for _, rss in ours_single])
    peer_base = probes.median([rss for _, rss in peer_single])
    o_rss, p_rss = probes.median(ours_rss), probes.median(peer_rss)
    o_entry = (o_rss - ours_base) / TREE_TRACKS
    p_entry = (p_rss - peer_base) / TREE_FILES
    memory["tree"] = {"ours": o_rss, "peer": p_rss, "ours_base": ours_base,
                      "peer_base": peer_base}
    table.add(f"Peak memory playing from the {TREE_FILES:,}-file tree (MiB)",
              fmt(o_rss / 2**20, 1), f"{fmt(p_rss / 2**20, 1)} (mpv --shuffle)",
              fmt(o_rss / p_rss), "< 1", o_rss < p_rss)
    table.add("  of it per list entry, over a one-file folder (bytes)",
              f"{fmt(o_entry, 0)} ({TREE_TRACKS:,} tracks)",
              f"{fmt(p_entry, 0)} ({TREE_FILES:,} entries)",
              fmt(o_entry / p_entry), "< 1", o_entry < p_entry)


def tracklist_figure(table, build):
    bench = find_executable(build, "bench_tracklist")

    def run(folders):
        output = subprocess.run([bench, str(folders)], check=True, capture_output=True,
                                text=True).stdout.split()
        return int(output[0]), int(output[1])

    empty = probes.median([run(0)[1] for _ in range(3)])
    counts, peaks = zip(*[run(TRACKLIST_TRACKS // 1000) for _ in range(3)])
    if counts[0] != TRACKLIST_TRACKS:
        raise RuntimeError(f"TrackList holds {counts[0]} tracks, expected {TRACKLIST_TRACKS}")
    per_track = (probes.median(peaks) - empty) / TRACKLIST_TRACKS
    table.add(f"TrackList peak memory per track, {TRACKLIST_TRACKS:,} paths of 50 characters"
              " (bytes)", fmt(per_track, 1), f"{PATH_BYTES} (the paths' UTF-16)",
              fmt(per_track / PATH_BYTES), "≤ 1.50", per_track / PATH_BYTES <= 1.50)


def cost_figure(table, build, data, runs, watch):
    single = os.path.join(data, "single")
    one = os.path.join(single, "thirty-192k.mp3")
    shufflo = find_executable(build, "shufflo")
    env = program_env(data, single)
    ours, peer = [], []
    for _ in range(runs):
        ours.append(probes.cpu_of_one_track([shufflo], env, watch, 30, ends_by_itself=False))
        peer.append(probes.cpu_of_one_track(["mpv", "--no-video", one], sound_env(), watch, 30,
                                            ends_by_itself=True))
    o, p = probes.median(ours), probes.median(peer)
    table.add(f"CPU playing one 30 s 192 kbit/s MP3, median of {runs} (s)", fmt(o, 3),
              f"{fmt(p, 3)} (mpv --no-video)", fmt(o / p), "≤ 1.15", o / p <= 1.15)


def traced_run(bench, env, mode, timeout):
    """Runs bench_play once and returns its trace."""
    with tempfile.NamedTemporaryFile(dir=env["XDG_CONFIG_HOME"], suffix=".json") as trace:
        launched = time.monotonic_ns()  # CLOCK_MONOTONIC, the clock bench_play notes
        subprocess.run([bench, trace.name, str(launched), mode], env=env, check=True,
                       timeout=timeout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return json.load(open(trace.name))


def first_sound_breakdown(table, build, data, runs):
    """Where our time to the first sound goes, from the traced build of the program."""
    bench = find_executable(build, "bench_play")
    env = program_env(data, os.path.join(data, "tree"))
    traced_run(bench, env, "first", 60)
    marks = [traced_run(bench, env, "first", 60)["marks"] for _ in range(runs)]

    def phase(start, end):
        return probes.median([(m[end] - (m[start] if start else 0.0)) for m in marks])

    # The scan starts in main, on a thread of its own, beside the toolkit and the window;
    # the first track is opened once both are done.
    after_both = probes.median([m["playing"] - max(m["window_drawn"], m["scan_end"])
                                for m in marks])
    table.add("  of it: start to main / toolkit and window, and beside them the scan /"
              " open to playing (ms)",
              " / ".join(fmt(v, 0) for v in (phase(None, "main"), phase("main", "window_drawn"),
                                             phase("scan_start", "scan_end"), after_both)),
              "–", "–", "–", None)


def idle_figure(table, build, data):
    bench = find_executable(build, "bench_play")
    env = program_env(data, os.path.join(data, "single"))
    trace = traced_run(bench, env, "track", 120)
    marks, passes = trace["marks"], trace["passes"]
    seconds = (marks["closed"] - marks["playing"]) / 1000
    rate = len(passes) / seconds
    # The main thread's CPU from the end of one idle sleep to the start of the next:
    # the poll that found nothing, the position query, the bar and the elapsed time.
    costs = sorted(b[2] - a[3] for a, b in zip(passes, passes[1:]))
    periods = sorted(b[0] - a[0] for a, b in zip(passes, passes[1:]))
    sleeps = sorted(p[1] - p[0] for p in passes)
    median_cost = probes.median(costs)
    p95_cost = costs[int(len(costs) * 0.95)]
    table.add(f"Idle passes per second while a track plays ({seconds:.1f} s traced)",
              fmt(rate, 2), "–", "–", "19 to 20", 19.0 <= rate <= 20.0)
    table.add("  pass period, median / longest; of it the sleep, median (ms)",
              f"{fmt(probes.median(periods), 2)} / {fmt(periods[-1], 1)};"
              f" {fmt(probes.median(sleeps), 2)}", "–", "–", "sleep ≈ 50", None)
    table.add("  CPU of one idle pass, main thread, median / 95th percentile (µs)",
              f"{fmt(median_cost, 0)} / {fmt(p95_cost, 0)}", "–", "–",
              "next to nothing beside 50 ms", None)
    return trace


class SlowShare:
    """bench_slow_share serving a folder at MOUNT with a fixed delay per metadata call.

    Mounted afresh for every measured run: unmounting drops the kernel's entries and
    attributes of the share, so each run starts as the first one after logon does."""

    def __init__(self, build, source, mount, delay_us):
        self.command = [find_executable(build, "bench_slow_share"), source, mount,
                        str(delay_us)]
        self.mount = mount
        self.log = os.path.join(os.path.dirname(mount), "slow_share.log")
        self.process = None
        os.makedirs(mount, exist_ok=True)
        if os.path.ismount(mount):  # left behind by an interrupted run
            subprocess.run(["fusermount3", "-u", mount], check=False)

    def __enter__(self):
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(self.command, stdout=log, stderr=log)
        deadline = time.monotonic() + 10
        while not os.path.ismount(self.mount):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__()
                raise RuntimeError(f"bench_slow_share did not mount {self.mount} within 10 s:"
                                   f" {open(self.log).read().strip()}")
            time.sleep(0.02)
        return self.mount

    def __exit__(self, *_):
        if os.path.ismount(self.mount):
            subprocess.run(["fusermount3", "-u", self.mount], check=False)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            subprocess.run(["umount", "-l", self.mount], check=False)


def lines_counted(expected, what):
    def check(output):
        listed = output.count(b"\n")
        if listed != expected:
            raise RuntimeError(f"{what} listed {listed} files, expected {expected}")
    return check


def share_figure(table, build, data, runs, watch):
    source = os.path.join(data, "share")
    mount = os.path.join(data, "share-mount")
    if not os.path.exists("/dev/fuse") or not shutil.which("fusermount3"):
        table.add("First sound from a share: skipped, no /dev/fuse or fusermount3 (fuse3)",
                  "–", "–", "–", f"≤ {SHARE_GOAL:.2f}", None)
        return
    share = SlowShare(build, source, mount, SHARE_DELAY_US)
    shufflo = find_executable(build, "shufflo")
    env = program_env(data, mount)
    find = ["find", mount, "-type", "f"]
    fd = ["fdfind", "-j8", "--unrestricted", "--type", "f", ".", mount]
    # Libraries and tools warm, from the local disk, so that only the share is slow.
    probes.first_sound([shufflo], program_env(data, os.path.join(data, "single")), watch)
    probes.wall_seconds(["find", source, "-type", "f"])
    probes.wall_seconds(["fdfind", "-j8", "-u", "-t", "f", ".", source])
    ours, by_find, by_fd = [], [], []
    for _ in range(runs):
        with share:
            ours.append(probes.first_sound([shufflo], env, watch)[0])
        with share:
            by_find.append(probes.wall_seconds(
                find, check_output=lines_counted(SHARE_FILES, "find"))[0])
        with share:
            by_fd.append(probes.wall_seconds(
                fd, check_output=lines_counted(SHARE_FILES, "fdfind"))[0])
    o, f, p = (probes.median(v) * 1000 for v in (ours, by_find, by_fd))
    table.add(f"First sound from a share answering each metadata call in"
              f" {SHARE_DELAY_US / 1000:g} ms, {SHARE_FILES:,} files in {SHARE_FOLDERS} folders,"
              f" median of {runs} (ms)", fmt(o, 0), f"{fmt(f, 0)} (find -type f)", fmt(o / f),
              f"≤ {SHARE_GOAL:.2f}", o / f <= SHARE_GOAL)
    table.add("  the same share listed by a parallel walker (ms)", fmt(o, 0),
              f"{fmt(p, 0)} (fdfind -j8)", fmt(o / p), "–", None)


def drop_caches():
    """Empties the page cache and the dentry and inode caches; False where not allowed."""
    subprocess.run(["sync"], check=True)
    try:
        with open("/proc/sys/vm/drop_caches", "w") as control:
            control.write("3\n")
        return True
    except OSError:
        return False


def cold_figure(table, build, data, runs, watch):
    tree = os.path.join(data, "tree")
    if not drop_caches():
        message = ("skipped, writing /proc/sys/vm/drop_caches is not permitted"
                   " (run as root on a machine that allows it)")
        print(f"bench: the cold case is {message}", file=sys.stderr, flush=True)
        table.add(f"Cold first sound on the {TREE_FILES:,}-file tree: {message}", "–", "–", "–",
                  f"≤ {COLD_GOAL:.2f}", None)
        return
    shufflo = find_executable(build, "shufflo")
    env = program_env(data, tree)
    ours_cmd = [shufflo]
    mpv_cmd = ["mpv", "--shuffle", "--no-video", tree]
    find = ["find", tree, "-type", "f"]
    fd = ["fdfind", "-j8", "--unrestricted", "--type", "f", ".", tree]
    scan = [find_executable(build, "bench_scan"), tree]
    ours, peer, by_find, by_fd, scans = [], [], [], [], []
    for _ in range(runs):
        drop_caches()
        ours.append(probes.first_sound(ours_cmd, env, watch)[0])
        drop_caches()
        scans.append(probes.wall_seconds(scan)[0])
        drop_caches()
        peer.append(probes.first_sound(mpv_cmd, sound_env(), watch)[0])
        drop_caches()
        by_find.append(probes.wall_seconds(
            find, check_output=lines_counted(TREE_FILES, "find"))[0])
        drop_caches()
        by_fd.append(probes.wall_seconds(
            fd, check_output=lines_counted(TREE_FILES, "fdfind"))[0])
    o, p, f, d, sc = (probes.median(v) * 1000 for v in (ours, peer, by_find, by_fd, scans))
    table.add(f"Cold first sound on the {TREE_FILES:,}-file tree, caches dropped before each"
              f" run, median of {runs} (ms)", fmt(o, 0), f"{fmt(p, 0)} (mpv --shuffle)",
              fmt(o / p), f"≤ {COLD_GOAL:.2f}", o / p <= COLD_GOAL)
    table.add("  the same tree listed cold (ms)", fmt(o, 0),
              f"{fmt(f, 0)} (find -type f); {fmt(d, 0)} (fdfind -j8)",
              f"{fmt(o / f)}; {fmt(o / d)}", "–", None)
    table.add("  of it the scan alone, bench_scan cold (ms)", fmt(sc, 0),
              f"{fmt(f, 0)} (find -type f)", fmt(sc / f), "–", None)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, data = (os.path.abspath(a) for a in sys.argv[1:3])
    quick = "--quick" in sys.argv[3:]
    only = [a.split("=", 1)[1] for a in sys.argv[3:] if a.startswith("--only=")]
    if "disks" in only:  # the slow-listing cases together
        only += ["share", "cold"]
    runs = 3 if quick else 5
    # The settings folders of an earlier run.
    for old in glob.glob(os.path.join(data, "shufflo-bench-*")):
        shutil.rmtree(old, ignore_errors=True)
    table = Table()
    memory = {}
    started = time.monotonic()
    watch = probes.SinkInputWatch()
    try:
        steps = [
            ("scan", lambda: scan_figure(table, build, data, runs)),
            ("sound", lambda: first_sound_figure(table, build, data, runs, watch, memory)),
            ("sound", lambda: first_sound_breakdown(table, build, data, 3)),
            ("cost", lambda: cost_figure(table, build, data, 1 if quick else 3, watch)),
            ("memory", lambda: tracklist_figure(table, build)),
            ("idle", lambda: idle_figure(table, build, data)),
            ("share", lambda: share_figure(table, build, data, runs, watch)),
            ("cold", lambda: cold_figure(table, build, data, runs, watch)),
        ]
        for name, step in steps:
            if only and name not in only:
                continue
            print(f"== {name}", flush=True)
            step()
    finally:
        watch.close()
    cpu = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                         capture_output=True, text=True).stdout.strip()
    machine = (f"{cpu}, {os.cpu_count()} cores, "
               f"{os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / 2**30:.0f} GiB, "
               f"{platform.system()} {platform.release()}")
    print()
    print(table.plain())
    print()
    print(f"Machine: {machine}")
    print(f"Measured in {time.monotonic() - started:.0f} s")
    with open(os.path.join(data, "results.md"), "w") as out:
        out.write(table.markdown() + "\n\n" + f"Machine: {machine}\n")
    with open(os.path.join(data, "results.json"), "w") as out:
        json.dump({"rows": table.rows, "memory": memory, "machine": machine}, out, indent=1)
    return 0 if all(r["met"] is not False for r in table.rows) else 1


if __name__ == "__main__":
    sys.exit(main())
