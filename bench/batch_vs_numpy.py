#!/usr/bin/env python3
"""fftscope's batch against the numpy script that computes the same table, interleaved.

    bench/batch_vs_numpy.py build/fftscope [ROUNDS]

On a 10-minute 44100 Hz 16-bit stereo WAV (made once by sox in the temporary directory,
the file batch_bench.cpp uses), each round runs `fftscope --batch FILE --csv OUT --block N`
and then bench/batch_numpy.py at every block length from 128 to 8192, so that both meet
the same load; it prints the median wall time of each and their ratio. Without numpy it
says so and does nothing (status 0).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BLOCKS = [128, 256, 512, 1024, 2048, 4096, 8192]


def ten_minutes():
    path = os.path.join(tempfile.gettempdir(), "fftscope-bench-10min.wav")
    if not os.path.exists(path):
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth",
                        "600", "sine", "300", "sine", "2500", "vol", "0.5"], check=True)
    return path


def wall_time(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    if subprocess.run([sys.executable, "-c", "import numpy"],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("numpy is not installed (Debian: python3-numpy): nothing to compare against")
        return
    fftscope = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "batch_numpy.py")
    wav = ten_minutes()
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out.csv")
        times = {(who, n): [] for who in ("fftscope", "numpy") for n in BLOCKS}
        for _ in range(rounds):
            for n in BLOCKS:
                times["fftscope", n].append(wall_time(
                    [fftscope, "--batch", wav, "--csv", out, "--block", str(n)]))
                times["numpy", n].append(wall_time([sys.executable, peer, wav, str(n), out]))
    print(f"{'block':>6} {'fftscope s':>11} {'numpy s':>9} {'ratio':>6}   (median of {rounds})")
    for n in BLOCKS:
        ours = statistics.median(times["fftscope", n])
        theirs = statistics.median(times["numpy", n])
        print(f"{n:>6} {ours:>11.3f} {theirs:>9.3f} {theirs / ours:>6.1f}")


if __name__ == "__main__":
    main()
