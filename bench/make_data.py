#!/usr/bin/env python3
"""Generates the benchmark data under one folder (build/bench-data by default).

  tracks/     a few short MP3s and one 30-second 192 kbit/s MP3, made with sox and lame
  tree/       200 artists x 25 albums x 20 files = 100,000 files in 5,200 folders;
              four in five carry an accepted extension and are hard links to the short
              MP3s (so every one of them plays), the rest are .jpg, .txt, .flac, .wav
              and .nfo hard links to small non-music files
  share/      the share benchmark's library: 20 artists x 25 albums x 20 files = 10,000
              files in 521 folders (the root included), made like tree/; served slowed
              down over FUSE by bench_slow_share
  single/     a folder holding only the 30-second MP3

Each tree is rebuilt only when its stamp is missing or was written by another layout,
so a second run costs nothing.
"""
import os
import shutil
import subprocess
import sys

ARTISTS = 200
SHARE_ARTISTS = 20
ALBUMS = 25
FILES = 20
SHORT_TRACKS = 6            # 80,000 links over 6 files stays below ext4's 65,000 per file
SHORT_SECONDS = 12


def layout(artists):
    return f"v2 {artists}x{ALBUMS}x{FILES} short={SHORT_TRACKS}x{SHORT_SECONDS}s"


# Accepted names in the mix a real library shows: mostly MP3, some other cases and
# formats. Their content is MP3 all the same: both players probe the content.
ACCEPTED = ["mp3", "mp3", "mp3", "MP3", "mp3", "ogg", "m4a", "mp3", "wma", "mp3",
            "Mp3", "mp3", "ogg", "mp3", "m4a", "mp3"]
OTHER = ["jpg", "txt", "flac", "wav", "nfo"]


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_mp3(path, seconds, frequency, bitrate):
    wav = path + ".wav"
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
        "synth", str(seconds), "sine", str(frequency), "vol", "0.3")
    run("lame", "-S", "--cbr", "-b", str(bitrate), wav, path)
    os.remove(wav)


def make_tracks(data):
    tracks = os.path.join(data, "tracks")
    os.makedirs(tracks, exist_ok=True)
    short = []
    for i in range(SHORT_TRACKS):
        path = os.path.join(tracks, f"short{i}.mp3")
        if not os.path.exists(path):
            make_mp3(path, SHORT_SECONDS, 220 + 110 * i, 128)
        short.append(path)
    long_track = os.path.join(tracks, "thirty-192k.mp3")
    if not os.path.exists(long_track):
        make_mp3(long_track, 30, 440, 192)
    others = {}
    for ext in OTHER:
        path = os.path.join(tracks, "other." + ext)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(b"not music\n" * 20)
        others[ext] = path
    return short, long_track, others


def make_tree(data, name, artists, short, others):
    tree = os.path.join(data, name)
    stamp = os.path.join(data, name + ".stamp")
    if os.path.exists(stamp) and open(stamp).read() == layout(artists):
        return tree
    if os.path.exists(tree):
        shutil.rmtree(tree)
    link = 0
    other = 0
    for a in range(1, artists + 1):
        artist = os.path.join(tree, f"Artist {a:03d}")
        for b in range(1, ALBUMS + 1):
            album = os.path.join(artist, f"Album {b:02d} of Artist {a:03d}")
            os.makedirs(album)
            for f in range(1, FILES + 1):
                if f % 5 == 0:
                    ext = OTHER[other % len(OTHER)]
                    other += 1
                    os.link(others[ext], os.path.join(album, f"{f:02d} extra.{ext}"))
                else:
                    ext = ACCEPTED[link % len(ACCEPTED)]
                    os.link(short[link % len(short)],
                            os.path.join(album, f"{f:02d} - Song {f:02d}.{ext}"))
                    link += 1
    with open(stamp, "w") as f:
        f.write(layout(artists))
    return tree


def make_single(data, long_track):
    single = os.path.join(data, "single")
    os.makedirs(single, exist_ok=True)
    target = os.path.join(single, "thirty-192k.mp3")
    if not os.path.exists(target):
        os.link(long_track, target)


def main():
    data = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench-data")
    os.makedirs(data, exist_ok=True)
    short, long_track, others = make_tracks(data)
    make_tree(data, "tree", ARTISTS, short, others)
    make_tree(data, "share", SHARE_ARTISTS, short, others)
    make_single(data, long_track)


if __name__ == "__main__":
    main()
