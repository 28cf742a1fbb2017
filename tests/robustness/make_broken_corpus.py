#!/usr/bin/env python3
"""Writes a folder of broken music files, as downloads, copies and tools break them,
among a few good tracks: the corpus both programs are run over (the Linux program here,
the Windows one under Wine).

Usage: make_broken_corpus.py OUTDIR [LIST]
  needs ffmpeg, lame and sox; OUTDIR is made, and files of these names in it are
  replaced. LIST, when given, is written with one line per file, its name, a tab and
  its decodable seconds, for a test in another language than this one.

The files, and how long each can be heard at most (the "decodable" seconds a player
may spend on it; CORPUS below holds the same for a test to import):

  good tone.mp3, good tone.ogg,   20 s tones, whole
  good tone.m4a, good tone.wma
  xing claims 30 min.mp3          1 s of a VBR MP3 of 30 min of silence whose Xing
                                  header, at its start, still counts every frame
  cbr cut mid-frame.mp3           a 10 s CBR MP3 (its Info header says 10 s) cut in the
                                  middle of the frame at 5 s
  random bytes.mp3                300 KB of random bytes
  empty sample table.m4a          a 4 s AAC M4A whose sample table lists no samples
                                  (stts, stsc, stsz and stco without entries)
  zeroed sample counts.m4a        the same M4A with only the tables' counts set to 0,
                                  the tables themselves left in place
  cut before moov.m4a             an M4A (index at its end) cut where its moov starts
  alac 10 ms.m4a                  10 ms of silence in ALAC
  ogg cut mid-page.ogg            a 10 s Ogg Vorbis file cut in the middle of the page
                                  that holds its middle byte (about 4 s of sound)
  wma cut short.wma               the first 50,000 bytes of a 20 s WMA at 128 kbit/s
  zero bytes.mp3                  nothing at all
  text.mp3, text.m4a,             a text file under each music name
  text.ogg, text.wma
  id3 tag only.mp3                an ID3v2 tag with a title and no audio after it

The corpus is the same on every run (the random bytes come from a fixed seed).
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

# name: (what it is, the most seconds of it a player can play)
CORPUS = {
    "good tone.mp3": ("a good 20 s MP3", 20.0),
    "good tone.ogg": ("a good 20 s Ogg Vorbis", 20.0),
    "good tone.m4a": ("a good 20 s AAC M4A", 20.0),
    "good tone.wma": ("a good 20 s WMA", 20.0),
    "xing claims 30 min.mp3": ("1 s of an MP3 whose Xing header claims 30 min", 1.0),
    "cbr cut mid-frame.mp3": ("a 10 s CBR MP3 cut mid-frame at 5 s", 5.0),
    "random bytes.mp3": ("300 KB of random bytes", 0.0),
    "empty sample table.m4a": ("an M4A whose sample table is empty", 0.0),
    "zeroed sample counts.m4a": ("an M4A with its sample-table counts zeroed", 0.0),
    "cut before moov.m4a": ("an M4A cut before its moov", 0.0),
    "alac 10 ms.m4a": ("10 ms of ALAC", 0.01),
    "ogg cut mid-page.ogg": ("a 10 s Ogg Vorbis file cut mid-page at its middle byte", 5.0),
    "wma cut short.wma": ("the first 50,000 bytes of a 20 s WMA at 128 kbit/s", 50000 / 16000),
    "zero bytes.mp3": ("an empty file", 0.0),
    "text.mp3": ("a text file", 0.0),
    "text.m4a": ("a text file", 0.0),
    "text.ogg": ("a text file", 0.0),
    "text.wma": ("a text file", 0.0),
    "id3 tag only.mp3": ("an ID3v2 tag and no audio", 0.0),
}
GOOD = [name for name in CORPUS if name.startswith("good ")]

TONE_SECONDS = 20


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def tone(path, seconds, *codec):
    """A 440 Hz sine of this many seconds, in the format the name's extension and the
    codec arguments give."""
    run("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=44100:duration=%g" % seconds, "-ac", "2", *codec, path)


# MP3 frames: (version, bitrate index) -> kbit/s, and sample rates per version.
MP3_BITRATES = {
    3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],  # MPEG-1
    2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],  # MPEG-2
    0: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],  # MPEG-2.5
}
MP3_RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def mp3_frames(data):
    """(offset, length, samples) of each Layer III frame, after an ID3v2 tag."""
    at = 0
    if data[:3] == b"ID3":
        size = data[6:10]
        at = 10 + (size[0] << 21 | size[1] << 14 | size[2] << 7 | size[3])
    frames = []
    while at + 4 <= len(data):
        b1, b2 = data[at + 1], data[at + 2]
        if data[at] != 0xFF or b1 & 0xE0 != 0xE0 or (b1 >> 1) & 3 != 1:
            raise ValueError("no MP3 Layer III frame at byte %d" % at)
        version = (b1 >> 3) & 3
        bitrate = MP3_BITRATES[version][b2 >> 4] * 1000
        rate = MP3_RATES[version][(b2 >> 2) & 3]
        padding = (b2 >> 1) & 1
        per_frame = 1152 if version == 3 else 576
        length = per_frame // 8 * bitrate // rate + padding
        frames.append((at, length, per_frame / rate))
        at += length
    return frames


def xing_frame_count(data):
    """The frame count the Xing (or Info) header of the first frame claims."""
    for tag in (b"Xing", b"Info"):
        at = data.find(tag, 0, 200)
        if at >= 0:
            flags = struct.unpack(">I", data[at + 4:at + 8])[0]
            if flags & 1:
                return struct.unpack(">I", data[at + 8:at + 12])[0]
    raise ValueError("no Xing or Info header with a frame count")


def make_xing_claims_30_min(out, work):
    full = os.path.join(work, "silence.mp3")
    wav = os.path.join(work, "silence.wav")
    # 8 kHz mono keeps 30 minutes to a few seconds of encoding.
    run("sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "trim", "0", "1800")
    run("lame", "-S", "-V", "9", wav, full)
    os.unlink(wav)
    with open(full, "rb") as f:
        data = f.read()
    frames = mp3_frames(data)
    claimed = xing_frame_count(data) * frames[1][2]
    if claimed < 1790:
        raise ValueError("the Xing header claims %.0f s, not 30 min" % claimed)
    heard, end = 0.0, 0
    for offset, length, seconds in frames[1:]:  # the first frame is the Xing header
        if heard >= 1.0:
            break
        heard, end = heard + seconds, offset + length
    with open(out, "wb") as f:
        f.write(data[:end])


def make_cbr_cut_mid_frame(out, work):
    full = os.path.join(work, "cbr.mp3")
    wav = os.path.join(work, "cbr.wav")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "10", "sine", "440")
    run("lame", "-S", "-b", "128", wav, full)
    with open(full, "rb") as f:
        data = f.read()
    heard = 0.0
    for offset, length, seconds in mp3_frames(data)[1:]:
        if heard >= 5.0:
            with open(out, "wb") as f:
                f.write(data[:offset + length // 2])
            return
        heard += seconds
    raise ValueError("the CBR MP3 is shorter than 5 s")


# MP4 boxes: the containers on the way down to the sample table.
MP4_CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl"}
SAMPLE_TABLES = {b"stts", b"stsc", b"stsz", b"stco", b"co64"}


def mp4_boxes(data):
    """[type, payload] of each box, containers as [type, [boxes...]]."""
    boxes, at = [], 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if size < 8 or at + size > len(data):
            raise ValueError("a box of %d bytes at %d runs past the data" % (size, at))
        payload = data[at + 8:at + size]
        boxes.append([kind, mp4_boxes(payload) if kind in MP4_CONTAINERS else payload])
        at += size
    return boxes


def mp4_bytes(boxes):
    out = b""
    for kind, payload in boxes:
        body = mp4_bytes(payload) if isinstance(payload, list) else payload
        out += struct.pack(">I4s", 8 + len(body), kind) + body
    return out


def mp4_edit_tables(boxes, edit):
    found = 0
    for box in boxes:
        if isinstance(box[1], list):
            found += mp4_edit_tables(box[1], edit)
        elif box[0] in SAMPLE_TABLES:
            box[1] = edit(box[0], box[1])
            found += 1
    return found


def empty_table(kind, payload):
    # Version and flags, then no entries (stsz: a sample size of 0 and no samples).
    return payload[:4] + (b"\0" * 8 if kind == b"stsz" else b"\0" * 4)


def zeroed_counts(kind, payload):
    # The count fields only; the entries stay where they were.
    if kind == b"stsz":
        return payload[:8] + b"\0" * 4 + payload[12:]
    return payload[:4] + b"\0" * 4 + payload[8:]


def make_edited_m4a(source, out, edit):
    with open(source, "rb") as f:
        boxes = mp4_boxes(f.read())
    if mp4_edit_tables(boxes, edit) < 4:
        raise ValueError("the M4A has not the four sample tables")
    with open(out, "wb") as f:
        f.write(mp4_bytes(boxes))


def make_cut_before_moov(source, out):
    with open(source, "rb") as f:
        data = f.read()
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"moov":
            with open(out, "wb") as f:
                f.write(data[:at])
            return
        at += size
    raise ValueError("the M4A has no moov box")


def make_ogg_cut_mid_page(out, work):
    full = os.path.join(work, "tone.ogg")
    tone(full, 10, "-c:a", "libvorbis")
    with open(full, "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        if data[at:at + 4] != b"OggS":
            raise ValueError("no Ogg page at byte %d" % at)
        segments = data[at + 26]
        length = 27 + segments + sum(data[at + 27:at + 27 + segments])
        if at + length > len(data) // 2:
            with open(out, "wb") as f:
                f.write(data[:at + length // 2])
            return
        at += length
    raise ValueError("the Ogg file has no page past its middle")


def id3_tag_only():
    title = b"\x03" + "A title and nothing else".encode()  # UTF-8 text
    frame = b"TIT2" + struct.pack(">I", len(title)) + b"\0\0" + title
    size = len(frame)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x04\x00\x00" + syncsafe + frame


def make(outdir):
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="broken-corpus-")
    try:
        path = lambda name: os.path.join(outdir, name)  # noqa: E731
        tone(path("good tone.mp3"), TONE_SECONDS, "-c:a", "libmp3lame")
        tone(path("good tone.ogg"), TONE_SECONDS, "-c:a", "libvorbis")
        tone(path("good tone.m4a"), TONE_SECONDS, "-c:a", "aac")
        tone(path("good tone.wma"), TONE_SECONDS, "-c:a", "wmav2")

        make_xing_claims_30_min(path("xing claims 30 min.mp3"), work)
        make_cbr_cut_mid_frame(path("cbr cut mid-frame.mp3"), work)
        with open(path("random bytes.mp3"), "wb") as f:
            f.write(random.Random(300).randbytes(300 * 1024))

        # Without faststart the index (moov) follows the audio, so editing it moves no
        # sample, and cutting before it keeps every sample.
        aac = os.path.join(work, "aac.m4a")
        tone(aac, 4, "-c:a", "aac")
        make_edited_m4a(aac, path("empty sample table.m4a"), empty_table)
        make_edited_m4a(aac, path("zeroed sample counts.m4a"), zeroed_counts)
        make_cut_before_moov(aac, path("cut before moov.m4a"))
        run("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "anullsrc=d=0.01", "-c:a", "alac",
            path("alac 10 ms.m4a"))

        make_ogg_cut_mid_page(path("ogg cut mid-page.ogg"), work)
        wma = os.path.join(work, "tone.wma")
        tone(wma, 20, "-c:a", "wmav2", "-b:a", "128k")
        with open(wma, "rb") as f:
            data = f.read(50000)
        with open(path("wma cut short.wma"), "wb") as f:
            f.write(data)

        open(path("zero bytes.mp3"), "wb").close()
        for extension in ("mp3", "m4a", "ogg", "wma"):
            with open(path("text." + extension), "w") as f:
                f.write("This is not music, whatever its name says.\n" * 20)
        with open(path("id3 tag only.mp3"), "wb") as f:
            f.write(id3_tag_only())
    finally:
        shutil.rmtree(work, ignore_errors=True)
    missing = [name for name in CORPUS if not os.path.exists(os.path.join(outdir, name))]
    if missing:
        raise RuntimeError("not made: %s" % ", ".join(missing))


def write_list(path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        for name, (_, seconds) in CORPUS.items():
            f.write("%s\t%g\n" % (name, seconds))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    try:
        make(sys.argv[1])
        if len(sys.argv) == 3:
            write_list(sys.argv[2])
    except subprocess.CalledProcessError as failed:
        sys.exit("%s failed: %s" % (" ".join(failed.cmd), failed.stderr.decode(errors="replace").strip()))
