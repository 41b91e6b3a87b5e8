#!/usr/bin/env python3
"""Writes the 300 data files of the fresh-install benchmark's release, about TOTAL bytes in all,
into OUT, in the mix a game's release holds:
  m000..m119  media that is packed already (random bytes: its LZMA body is larger, served raw)
  t000..t119  text and code (words of a skewed vocabulary; LZMA makes them about 0.31 of raw)
  d000..d059  tables that pack almost away (runs cut from 4 KiB of the file's own)
Sizes vary one to five times within each kind; the kinds take 38, 38 and 24 % of TOTAL.
Usage: release_files.py OUT TOTAL
"""
import itertools
import os
import random
import sys


def sizes(count, share):
    weights = [1 + (i * 7) % 5 for i in range(count)]
    return [share * w // sum(weights) for w in weights]


def write(path, size, piece):
    with open(path, "wb") as target:
        done = 0
        while done < size:
            data = piece(min(1 << 20, size - done))
            target.write(data)
            done += len(data)


def main():
    out, total = sys.argv[1], int(sys.argv[2])
    if total < 300 * 4096:
        sys.exit("release_files.py: %d bytes are too few for 300 files" % total)
    os.makedirs(out)
    rng = random.Random(33)
    letters = "etaoinshrdlcumwfgypbvkjxqz"
    vocabulary = ["".join(rng.choices(letters, weights=range(26, 0, -1), k=rng.randint(2, 10))) for _ in range(4000)]
    ranks = list(itertools.accumulate(1 / (rank + 1) for rank in range(len(vocabulary))))
    text = " ".join(rng.choices(vocabulary, cum_weights=ranks, k=1 << 20)).encode()

    def text_piece(n):
        start = rng.randrange(len(text) - n)
        return text[start:start + n]

    def table_piece(n, own):
        runs, left = [], n
        while left > 0:
            length = min(left, rng.randrange(64, 1024))
            start = rng.randrange(len(own) - length)
            runs.append(own[start:start + length])
            left -= length
        return b"".join(runs)

    media, prose = total * 38 // 100, total * 38 // 100
    for i, size in enumerate(sizes(120, media)):
        write("%s/m%03d" % (out, i), size, os.urandom)
    for i, size in enumerate(sizes(120, prose)):
        write("%s/t%03d" % (out, i), size, text_piece)
    for i, size in enumerate(sizes(60, total - media - prose)):
        own = os.urandom(4096)
        write("%s/d%03d" % (out, i), size, lambda n, own=own: table_piece(n, own))


if __name__ == "__main__":
    main()
