#!/usr/bin/env python3
"""Peer for listing_parse_bench: ftplib-style parsing of a UNIX `ls -l` listing, the way Python
FTP clients do it (line.split(None, 8)), into directory and file lists with name and size.
Usage: peer_parse.py FILE"""
import sys
import time


def parse(path):
    dirs, files = [], []
    with open(path, "rb") as f:
        for raw in f:
            line = raw.rstrip(b"\r\n")
            if line[:5].lower() == b"total":
                continue
            parts = line.split(None, 8)
            if len(parts) < 9:
                continue
            name = parts[8]
            if line[:1] in (b"d", b"D"):
                dirs.append(name)
            else:
                arrow = name.find(b" ->")
                if arrow >= 0:
                    name = name[:arrow]
                try:
                    size = int(parts[4])
                except ValueError:
                    size = 0
                files.append((name, size))
    return dirs, files


def main():
    path = sys.argv[1]
    best = None
    for _ in range(3):
        start = time.perf_counter()
        dirs, files = parse(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    lines = sum(1 for _ in open(path, "rb"))
    print("peer python3 ftplib-style split: %.3f s, %.2f M lines/s (%d entries)"
          % (best, lines / best / 1e6, len(dirs) + len(files)))


if __name__ == "__main__":
    main()
