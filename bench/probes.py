"""Observing a player from outside: when its sound starts and stops, what it costs.

Both players, ours and the peer, are watched the same way: a PulseAudio playback
stream (a sink input) appearing is the moment the first track sounds, and its
removal is the moment the player leaves the track. Nothing is asked of the player
itself, so the program under test carries no benchmark hooks.
"""
import os
import queue
import signal
import statistics
import subprocess
import threading
import time


class SinkInputWatch:
    """Timestamps every sink-input event of the PulseAudio server as it arrives."""

    def __init__(self):
        self._events = queue.Queue()
        self._stream = None
        self._process = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        # Every pactl call raises client events: once one comes through, the
        # subscription is live and no stream can be missed.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            subprocess.run(["pactl", "info"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            try:
                self._events.get(timeout=0.5)
                break
            except queue.Empty:
                pass
        else:
            raise RuntimeError("pactl subscribe reports no events: is PulseAudio running?")
        self.drain()

    def _read(self):
        for line in self._process.stdout:
            now = time.perf_counter()
            # Event 'new' on sink-input #12
            parts = line.split()
            if len(parts) >= 5 and parts[0] == "Event":
                self._events.put((now, parts[3], parts[1].strip("'"), parts[4]))

    def drain(self):
        while True:
            try:
                self._events.get_nowait()
            except queue.Empty:
                return

    def wait(self, kind, timeout):
        """The time of the next sink-input event of this kind ('new', 'remove'), or None.

        A 'remove' counts only for the stream whose 'new' was waited for last."""
        deadline = time.perf_counter() + timeout
        while True:
            left = deadline - time.perf_counter()
            if left <= 0:
                return None
            try:
                when, facility, what, index = self._events.get(timeout=left)
            except queue.Empty:
                return None
            if facility != "sink-input" or what != kind:
                continue
            if kind == "new":
                self._stream = index
                return when
            if index == self._stream:
                return when

    def close(self):
        self._process.terminate()
        self._process.wait()


def peak_resident_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no VmHWM for process {pid}")


def stop(process):
    """Kills the process and returns its CPU seconds (user + system, all threads)."""
    if process.poll() is None:
        process.send_signal(signal.SIGKILL)
    return reap(process)


def reap(process):
    """Waits for the process to end and returns its CPU seconds, all threads included."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_utime + usage.ru_stime


def wall_seconds(command, env=None, check_output=None):
    """Runs a command to its end; returns its wall time, CPU seconds and stdout."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    output = process.stdout.read()
    cpu = reap(process)
    elapsed = time.perf_counter() - start
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed with exit code {process.returncode}")
    if check_output is not None:
        check_output(output)
    return elapsed, cpu, output


def first_sound(command, env, watch, timeout=60):
    """Seconds from process start until its first stream sounds, and its peak memory then."""
    watch.drain()
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    sounded = watch.wait("new", timeout)
    try:
        if sounded is None:
            raise RuntimeError(f"{command[0]} made no sound within {timeout} s")
        # Let the player settle on its first track before its memory is read: the
        # peak is what it needed to get there.
        time.sleep(0.3)
        rss = peak_resident_bytes(process.pid)
    finally:
        stop(process)
    watch.wait("remove", 5)
    return sounded - start, rss


def cpu_of_one_track(command, env, watch, track_seconds, ends_by_itself):
    """CPU seconds of a player from its start until it leaves its first track.

    A player that ends by itself after the track (the peer) is reaped; ours plays
    on with the next track, so it is stopped the moment its stream goes away."""
    watch.drain()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if watch.wait("new", 60) is None:
            raise RuntimeError(f"{command[0]} made no sound")
        if ends_by_itself:
            return reap(process)
        if watch.wait("remove", track_seconds + 30) is None:
            raise RuntimeError(f"{command[0]} did not leave its track")
        return stop(process)
    finally:
        if process.returncode is None:
            stop(process)


def median(values):
    return statistics.median(values)
