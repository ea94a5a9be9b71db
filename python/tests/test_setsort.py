"""The setsort module: the worked table, the programs' counts, every
rejected input, the GIL released while sorting, the sweep and the
expectations against ksweep's CSV."""
import csv
import io
import os
import subprocess
import threading
import time

import numpy as np
import pytest

import setsort

# (input, k, merge comparisons, insertion shifts), worked by hand.
WORKED = [
    ([5, 2, 9, 1], 3, 3, 2),
    ([5, 2, 9, 1], 1, 5, 0),
    ([5, 2, 9, 1], 4, 0, 4),
    ([1], 1, 0, 0),
    ([3, 1, 2], 2, 2, 1),
    ([4, 3, 2, 1, 0], 2, 3, 2),
    ([1, 2, 3, 4, 5, 6, 7, 8], 2, 8, 0),
    ([8, 7, 6, 5, 4, 3, 2, 1], 2, 8, 4),
    ([2, 2, 2, 2], 1, 4, 0),
    ([1, 1, 2, 1], 2, 3, 1),
    ([2, 1, 1], 1, 2, 0),
    ([-3, 10, 0, -7, 5], 2, 6, 0),
    ([9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1], 3, 10, 10),
]


@pytest.mark.parametrize("values,k,m_cmp,i_cmp", WORKED)
@pytest.mark.parametrize("kernel", setsort.kernels())
def test_worked_table(values, k, m_cmp, i_cmp, kernel):
    a = np.array(values, dtype=np.int32)
    counts = setsort.hybrid_sort(a, k, kernel=kernel)
    assert a.tolist() == sorted(values)
    assert counts == (m_cmp, i_cmp)
    assert counts.merge_comparisons == m_cmp and counts.insertion_shifts == i_cmp
    assert type(counts.merge_comparisons) is int and type(counts.insertion_shifts) is int


def records(report):
    """(k, merge comparisons, insertion shifts, values) of every record."""
    out = []
    for record in report.split("Set [")[1:]:
        lines = record.split("\n")
        out.append((int(lines[4].split()[-1]), int(lines[1].split()[-1]), int(lines[2].split()[-1]),
                    [int(v) for v in lines[5].split()[1:]]))
    return out


def test_counts_equal_setsorters_records(tmp_path):
    rng = np.random.default_rng(7)
    sets = [(int(k), rng.integers(-2**31, 2**31, size=n, dtype=np.int64).astype(np.int32))
            for k, n in [(1, 1), (3, 50), (16, 1000), (40, 5000), (100, 3)]]
    (tmp_path / "sets.txt").write_text("".join(f"{k}\n{' '.join(map(str, v))}\n\n" for k, v in sets))
    subprocess.run([os.environ["SETSORTER_BIN"], "sets.txt", "report.txt"], cwd=tmp_path, check=True,
                   capture_output=True)
    for (k, values), (rk, m_cmp, i_cmp, sorted_values) in zip(sets, records((tmp_path / "report.txt").read_text())):
        a = values.copy()
        assert setsort.hybrid_sort(a, k) == (m_cmp, i_cmp)
        assert rk == k and a.tolist() == sorted_values
        copy, counts = setsort.sorted_counts(values.tolist(), k)
        assert counts == (m_cmp, i_cmp) and copy.tolist() == sorted_values


MESSAGE = "hybrid_sort sorts a one-dimensional, C-contiguous, writable numpy.int32 array in place"


@pytest.mark.parametrize("make,error,hint", [
    (lambda: np.zeros(4), TypeError, "got dtype float64 (convert with a.astype(np.int32)"),
    (lambda: np.zeros(4, dtype=np.int64), TypeError, "got dtype int64 (convert with a.astype(np.int32)"),
    (lambda: np.zeros((2, 2), dtype=np.int32), ValueError, "got 2 dimensions"),
    (lambda: np.zeros(8, dtype=np.int32)[::2], ValueError, "got a strided view (copy it with np.ascontiguousarray(a))"),
    (lambda: [3, 1, 2], TypeError, "got list (sort a copy with setsort.sorted_counts"),
])
def test_rejected_arrays_say_what_is_accepted(make, error, hint):
    with pytest.raises(error) as raised:
        setsort.hybrid_sort(make(), 3)
    assert str(raised.value).startswith(MESSAGE)
    assert hint in str(raised.value)


def test_a_read_only_array_is_rejected():
    a = np.array([3, 1, 2], dtype=np.int32)
    a.flags.writeable = False
    with pytest.raises(ValueError, match="got a read-only array"):
        setsort.hybrid_sort(a, 3)
    assert a.tolist() == [3, 1, 2]


@pytest.mark.parametrize("k", [-2**70, -(2**31), -1, 0, 1])
def test_k_of_any_int_below_one_sorts_as_one(k):
    a = np.array([5, 2, 9, 1], dtype=np.int32)
    assert setsort.hybrid_sort(a, k) == (5, 0)
    assert a.tolist() == [1, 2, 5, 9]


@pytest.mark.parametrize("k", [4, 2**31, 2**80])
def test_k_of_any_int_past_n_sorts_by_insertion(k):
    a = np.array([5, 2, 9, 1], dtype=np.int32)
    assert setsort.hybrid_sort(a, k) == (0, 4)


@pytest.mark.parametrize("threads", [0, 2, 64])
def test_any_threads_sort_and_count_as_one(threads):
    # 0 asks for every core; more than the work or the cores is capped.
    rng = np.random.default_rng(7)
    base = rng.integers(-2**31, 2**31, size=300_000, dtype=np.int64).astype(np.int32)
    one, many = base.copy(), base.copy()
    assert setsort.hybrid_sort(many, 16, threads=threads) == setsort.hybrid_sort(one, 16)
    assert np.array_equal(one, many)
    assert np.array_equal(one, np.sort(base))


def test_other_bad_arguments():
    a = np.array([2, 1], dtype=np.int32)
    with pytest.raises(TypeError):
        setsort.hybrid_sort(a, 2.5)
    with pytest.raises(ValueError, match="kernel must be one of"):
        setsort.hybrid_sort(a, 2, kernel="turbo")
    with pytest.raises(ValueError, match="threads must be 0"):
        setsort.hybrid_sort(a, 2, threads=-1)
    with pytest.raises(TypeError):
        setsort.hybrid_sort(a, 2, 1)  # threads is keyword-only.
    with pytest.raises(ValueError, match="32-bit ints"):
        setsort.sorted_counts([2**31], 2)


def test_the_gil_is_released_while_sorting():
    rng = np.random.default_rng(1)
    base = rng.integers(-2**31, 2**31, size=4_000_000, dtype=np.int64).astype(np.int32)

    def timed(sorts_at_once):
        """The best of three wall times of sorts_at_once sorts, each on a thread of its own."""
        best = float("inf")
        for _ in range(3):
            copies = [base.copy() for _ in range(sorts_at_once)]
            threads = [threading.Thread(target=setsort.hybrid_sort, args=(c, 32)) for c in copies]
            start = time.perf_counter()
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            best = min(best, time.perf_counter() - start)
        return best

    single = timed(1)
    double = timed(2)
    # Held, the GIL would make two sorts take twice one; released, they run
    # on both cores at once.
    assert double < 1.8 * single, (single, double)


def ksweep_csv(values, ks, kernels):
    text = " ".join(map(str, values))
    result = subprocess.run([os.environ["KSWEEP_BIN"], "--csv", "--repeat", "1", "--kernel", ",".join(kernels), "--k",
                             ",".join(map(str, ks)), "/dev/stdin"], input=f"1\n{text}\n", capture_output=True,
                            text=True, check=True)
    return list(csv.DictReader(io.StringIO(result.stdout)))


def test_sweep_matches_ksweeps_csv():
    values = np.random.default_rng(3).integers(-1000, 1000, size=700).astype(np.int32)
    ks = [1, 3, 8, 20, 64, 300]
    kernels = setsort.kernels()
    columns = setsort.sweep(values, ks, repeat=2, kernel=kernels)
    lengths = {len(v) for v in columns.values()}
    assert lengths == {len(ks) * len(kernels)}
    rows = ksweep_csv(values, ks, kernels)
    assert len(rows) == len(ks) * len(kernels)
    for name in ["set", "n", "k", "merge_comparisons", "insertion_shifts", "total"]:
        assert columns[name].tolist() == [int(r[name]) for r in rows], name
    assert columns["kernel"].tolist() == [r["kernel"] for r in rows]
    for name in ["expected_merge_comparisons", "expected_insertion_shifts", "sd_merge_comparisons",
                 "sd_insertion_shifts", "sd_total", "z_total"]:
        assert np.allclose(columns[name], [float(r[name]) for r in rows], rtol=1e-9), name
    for kernel in kernels:
        mine = columns["kernel"] == kernel
        assert columns["fastest"][mine].sum() == 1
        assert columns["as_fast"][mine][columns["fastest"][mine]].all()
    assert (columns["ns_min"] <= columns["ns"]).all() and (columns["ns"] <= columns["ns_q3"]).all()


def test_expected_counts_equal_ksweeps():
    values = list(range(300, 0, -1))
    ks = [1, 2, 5, 16, 100]
    rows = ksweep_csv(values, ks, [setsort.kernels()[0]])
    for k, row in zip(ks, rows):
        e = setsort.expected_counts(300, k)
        assert e.merge_comparisons == pytest.approx(float(row["expected_merge_comparisons"]), rel=1e-9)
        assert e.insertion_shifts == pytest.approx(float(row["expected_insertion_shifts"]), rel=1e-9)
        assert e.sd_total == pytest.approx(float(row["sd_total"]), rel=1e-9)
    # 3 values at k 3: inversions 0, 1, 1, 2, 2, 3, mean 3/2, variance 11/12.
    e = setsort.expected_counts(3, 3)
    assert (e.merge_comparisons, e.insertion_shifts) == pytest.approx((0, 1.5))
    assert e.sd_insertion_shifts ** 2 == pytest.approx(11 / 12)


def test_the_module_documents_itself():
    assert setsort.__version__
    assert "Parameters" in setsort.hybrid_sort.__doc__
    assert "Parameters" in setsort.sweep.__doc__
    assert "hybrid_sort" in setsort.__doc__
    assert set(setsort.kernels()) >= {"plain", "literal"}
