#!/usr/bin/env python3
"""The batch's table computed with numpy, the peer the batch benchmark runs against.

    batch_numpy.py FILE.wav BLOCK OUT.csv

Reads a 16-bit PCM WAV in chunks of many blocks and writes what `fftscope --batch FILE --csv
OUT --block BLOCK` writes: a row per block (the last one completed with silence) of the
four start-up bands' edges, mean and maximum amplitude, their shares in per cent and the
peak frequency. The samples are the ones the program analyses, the high byte of each
frame's last channel; the spectrum is np.fft.rfft's, so the values are of the same work,
not the same numbers.
"""
import sys
import wave

import numpy as np

BANDS = [(0, 500), (500, 1000), (1000, 2000), (2000, 5000)]
BLOCKS_A_CHUNK = 4096


def edge_bin(hz, rate, block):
    x = hz * block / rate
    k = int(x)
    return min(k + (1 if x - k > 0.001 else 0), block // 2)


def band_table(blocks, rate, block):
    """One row of the table for each row of blocks (unsigned 8-bit samples)."""
    amplitude = np.abs(np.fft.rfft(blocks.astype(np.float64) - 128.0, axis=1))
    amplitude[:, 0] = 0.0
    means, maxima, peaks = [], [], []
    for lo_hz, hi_hz in BANDS:
        lo, hi = edge_bin(lo_hz, rate, block), edge_bin(hi_hz, rate, block)
        band = amplitude[:, lo : hi + 1]
        means.append(band.sum(axis=1) / (hi - lo + 1))
        maxima.append(band.max(axis=1))
        peaks.append((band.argmax(axis=1) + lo) * rate / block)
    mean_total, max_total = sum(means), sum(maxima)
    columns = []
    for b, (lo_hz, hi_hz) in enumerate(BANDS):
        with np.errstate(invalid="ignore", divide="ignore"):
            columns += [
                np.full(len(blocks), lo_hz),
                np.full(len(blocks), hi_hz),
                means[b],
                means[b] / mean_total * 100,
                maxima[b],
                maxima[b] / max_total * 100,
                peaks[b],
            ]
    return np.column_stack(columns)


def main(path, block, out_path):
    with wave.open(path, "rb") as w, open(out_path, "w") as out:
        rate, channels = w.getframerate(), w.getnchannels()
        if w.getsampwidth() != 2:
            sys.exit("batch_numpy.py reads 16-bit WAV files")
        header = ["time_s"]
        for b in range(1, 5):
            header += [
                f"band{b}_{name}"
                for name in ("low_hz", "high_hz", "mean", "mean_percent", "max",
                             "max_percent", "peak_hz")
            ]
        out.write(",".join(header) + "\n")
        first = 0
        while True:
            frames = np.frombuffer(w.readframes(block * BLOCKS_A_CHUNK), dtype="<i2")
            if frames.size == 0:
                break
            last_channel = frames.reshape(-1, channels)[:, -1]
            samples = ((last_channel >> 8) + 128).astype(np.uint8)
            count = -(-samples.size // block)
            blocks = np.full(count * block, 128, dtype=np.uint8)
            blocks[: samples.size] = samples
            blocks = blocks.reshape(count, block)
            times = (first + np.arange(count) * block) / rate
            table = np.column_stack([times, band_table(blocks, rate, block)])
            np.savetxt(out, table, fmt="%.17g", delimiter=",")
            first += samples.size


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
