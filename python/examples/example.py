"""A notebook's worth of setsort: sort an array and read its counts, sweep k,
and plot the counts and the time against k. Writes the plot to the path
given (default sweep.png).

    PYTHONPATH=build/python/python /usr/bin/python3 python/examples/example.py build/sweep.png
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import setsort  # noqa: E402

out = sys.argv[1] if len(sys.argv) > 1 else "sweep.png"

# Sort in place and read the counts.
a = np.array([5, 2, 9, 1], dtype=np.int32)
counts = setsort.hybrid_sort(a, 3)
print(a, counts)  # [1 2 5 9] SortCounts(merge_comparisons=3, insertion_shifts=2)

# Sweep k over 20,000 random values on every kernel this CPU runs.
values = np.random.default_rng(1).integers(-2**31, 2**31, size=20_000, dtype=np.int64).astype(np.int32)
ks = list(range(1, 65))
sweep = setsort.sweep(values, ks, repeat=5, kernel=setsort.kernels())
first = sweep["kernel"] == sweep["kernel"][0]

fig, (work, time_axis) = plt.subplots(2, 1, figsize=(10, 7), sharex=True)
work.plot(sweep["k"][first], sweep["merge_comparisons"][first], label="merge comparisons")
work.plot(sweep["k"][first], sweep["insertion_shifts"][first], label="insertion shifts")
work.plot(sweep["k"][first], sweep["total"][first], label="total")
expected = [setsort.expected_counts(len(values), k) for k in ks]
work.plot(ks, [e.merge_comparisons + e.insertion_shifts for e in expected], "k--", lw=0.8,
          label="expected total, random distinct values")
work.set_ylabel("count")
# Outside the curves: the merge comparisons fall and the shifts rise across
# the whole range of k, so no corner inside stays clear of both.
work.legend(loc="upper left", bbox_to_anchor=(1.01, 1), borderaxespad=0)
for kernel in setsort.kernels():
    mine = sweep["kernel"] == kernel
    (median,) = time_axis.plot(sweep["k"][mine], sweep["ns"][mine] / 1e3, label=f"{kernel} median")
    best = mine & sweep["fastest"]
    # The fastest k in its kernel's colour, not the next one of the cycle.
    time_axis.plot(sweep["k"][best], sweep["ns"][best] / 1e3, "o", color=median.get_color(),
                   label=f"{kernel} fastest k")
time_axis.set_yscale("log")
time_axis.set_xlabel("k")
time_axis.set_ylabel("time of one sort (µs)")
time_axis.legend(loc="upper left", bbox_to_anchor=(1.01, 1), borderaxespad=0)
fig.suptitle(f"{len(values)} random values, kernels {', '.join(setsort.kernels())}")
fig.savefig(out, dpi=80, bbox_inches="tight")
print("wrote", out)
