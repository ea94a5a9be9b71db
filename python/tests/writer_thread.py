"""Sorts arrays while another thread writes to them, 100 times per kernel
this CPU runs: no kernel may read or write outside the array, whatever values
it finds there and however they change under it. Run under AddressSanitizer
(the asan preset's python.writer_under_asan), which stops the process at the
first access out of bounds; the values that come out are the writer's
business, so only the array's length is checked here.

    python3 writer_thread.py [RUNS]
"""
import sys
import threading

import numpy as np

import setsort

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 100
N = 100_000
PATTERNS = [np.full(N, 2**31 - 1, dtype=np.int32), np.full(N, -2**31, dtype=np.int32),
            np.where(np.arange(N) % 2 == 0, -2**31, 2**31 - 1).astype(np.int32),
            np.arange(N, 0, -1, dtype=np.int32)]


def run(kernel, k, threads, seed):
    a = np.random.default_rng(seed).integers(-2**31, 2**31, size=N, dtype=np.int64).astype(np.int32)
    writing = threading.Event()
    done = threading.Event()

    def write():
        at = 0
        while not done.is_set():
            a[:] = PATTERNS[at % len(PATTERNS)]
            at += 1
            writing.set()

    writer = threading.Thread(target=write)
    writer.start()
    writing.wait()  # The writer is under way before the sort starts.
    try:
        setsort.hybrid_sort(a, k, kernel=kernel, threads=threads)
    finally:
        done.set()
        writer.join()
    assert a.size == N


for kernel in setsort.kernels():
    for r in range(RUNS):
        run(kernel, (8, 32, 200)[r % 3], 1 + r % 2, r)
    print(f"{kernel}: {RUNS} sorts beside a writer, no access out of bounds")
