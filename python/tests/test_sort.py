"""The sort and its counts: the worked table and setsorter's records, what the in-place sort refuses, every dtype NumPy
sorts, the tie rules, any k and any threads, the GIL let go while sorting and a second sort of an array being sorted
refused, and the levels, the exact and the expected counts against ksweep's."""
import math
import os
import subprocess
import threading

import numpy as np
import pytest

import setsort

from support import worked_table, records, ksweep_csv


@pytest.mark.parametrize("values,k,m_cmp,i_cmp,compared", worked_table())
@pytest.mark.parametrize("kernel", setsort.kernels())
def test_worked_table(values, k, m_cmp, i_cmp, compared, kernel):
    a = np.array(values, dtype=np.int32)
    counts = setsort.hybrid_sort(a, k, kernel=kernel)
    assert a.tolist() == sorted(values)
    assert counts == (m_cmp, i_cmp)
    assert counts.merge_comparisons == m_cmp and counts.insertion_shifts == i_cmp
    assert type(counts.merge_comparisons) is int and type(counts.insertion_shifts) is int
    copy, again = setsort.sorted_counts(values, k, kernel=kernel)
    assert copy.tolist() == sorted(values) and again == (m_cmp, i_cmp)
    assert setsort.insertion_comparisons(values, k) == compared
    assert setsort.levels(values, k)["insertion_comparisons"].sum() == compared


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


MESSAGE = ("hybrid_sort sorts a one-dimensional, C-contiguous, writable array of integers or floats (int8 to int64, "
           "uint8 to uint64, float32 or float64) in place")


def read_only():
    a = np.array([3, 1, 2], dtype=np.int32)
    a.flags.writeable = False
    return a


@pytest.mark.parametrize("make,error,start", [
    (lambda: np.zeros(4, dtype=np.complex128), TypeError, MESSAGE + "; got complex numbers, which have no order"),
    (lambda: np.array([1, 2], dtype=object), TypeError, MESSAGE + "; got objects (dtype object"),
    (lambda: np.zeros(2, dtype=[("a", "i4")]), TypeError, MESSAGE + "; got a structured dtype"),
    (lambda: np.zeros(2, dtype=np.float16), TypeError, MESSAGE + "; got dtype float16"),
    (lambda: np.zeros(2, dtype=bool), TypeError, MESSAGE + "; got bools"),
    (lambda: np.zeros((2, 2), dtype=np.int32), ValueError, MESSAGE + "; got 2 dimensions"),
    (lambda: np.zeros(8, dtype=np.int32)[::2], ValueError, MESSAGE + "; got a strided view"),
    (lambda: [3, 1, 2], TypeError, MESSAGE + "; got list (sort a copy with setsort.sorted_counts"),
    (read_only, ValueError, MESSAGE + "; got a read-only array"),
], ids=["complex", "object", "structured", "float16", "bool", "two-dimensional", "strided", "list", "read-only"])
def test_what_hybrid_sort_refuses(make, error, start):
    a = make()
    before = np.array(a, copy=True)
    with pytest.raises(error) as raised:
        setsort.hybrid_sort(a, 3)
    assert str(raised.value).startswith(start), str(raised.value)
    assert np.array_equal(np.asarray(a), before)


NUMPY_SORTS = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64", "float32", "float64"]


@pytest.mark.parametrize("dtype", NUMPY_SORTS)
def test_every_dtype_numpy_sorts_is_sorted_in_place_with_the_counts_of_its_order(dtype):
    rng = np.random.default_rng(5)
    original = rng.integers(0, 100, 3000).astype(dtype)
    ranks = np.unique(original, return_inverse=True)[1].astype(np.int32)
    a = original.copy()
    before = a.ctypes.data
    assert setsort.hybrid_sort(a, 7) == setsort.sorted_counts(ranks, 7)[1]
    assert a.ctypes.data == before and a.dtype == np.dtype(dtype)
    assert np.array_equal(a, np.sort(original))
    copy, counts = setsort.sorted_counts(original[::-1], 7, stable=True)
    assert counts == setsort.sorted_counts(ranks[::-1], 7, stable=True)[1]
    assert np.array_equal(copy, np.sort(original))


def test_floats_sort_as_numpy_sorts_them_nan_last():
    a = np.array([2.5, np.nan, -np.inf, -0.0, 0.0, 1e300, np.nan, np.inf, -1.0])
    counts = setsort.hybrid_sort(a, 2)
    expected = np.sort(np.array([2.5, np.nan, -np.inf, -0.0, 0.0, 1e300, np.nan, np.inf, -1.0]))
    assert np.array_equal(a, expected, equal_nan=True)
    assert counts == setsort.sorted_counts([5, 7, 0, 2, 2, 5, 7, 6, 1], 2)[1]
    with pytest.raises(ValueError, match="a kernel sorts int32 arrays; this one is float64"):
        setsort.hybrid_sort(a, 2, kernel="plain")


@pytest.mark.parametrize("values, dtype", [
    ([2**40, 3.7], np.float64), (np.array([2**40, 1], np.int64), np.int64), (np.array([1, -2**31 - 1]), np.int64),
    (np.array([1.9, -0.7, 2.5]), np.float64), (np.array([2**64 - 1, 1], dtype=np.uint64), np.uint64),
    ([float("nan"), 1], np.float64), (np.array([1.5, 2.5], np.float32), np.float32), ([2**63, 1], np.uint64),
], ids=["list of int and float", "int64 past int32", "int64 below int32", "float64", "uint64 past int32", "NaN",
        "float32", "int past int63"])
def test_wider_integers_and_floats_keep_their_type_and_count_by_their_order(values, dtype):
    copy, counts = setsort.sorted_counts(values, 1)
    assert copy.dtype == dtype
    ranks = np.unique(np.asarray(values, dtype=dtype), return_inverse=True)[1]
    assert counts == setsort.sorted_counts(ranks, 1)[1]
    assert setsort.levels(values, 1)["merge_comparisons"].sum() == counts.merge_comparisons
    s = setsort.sweep(values, [1, 2], repeat=1)
    assert s["merge_comparisons"].tolist()[0] == counts.merge_comparisons
    assert s.provenance["data"]["value_type"] == np.dtype(dtype).name
    assert s.answers.startswith("least work: k = ")
    assert f"fastest (generic ({np.dtype(dtype).name}), by the median)" in s.answers


@pytest.mark.parametrize("values, k, default, stable", [([1, 1, 2, 1], 2, 3, 2), ([2, 1, 1], 1, 2, 3)])
def test_the_worked_ties_count_by_either_rule(values, k, default, stable):
    for rule, want in ((False, default), (True, stable)):
        a = np.array(values, dtype=np.int32)
        assert setsort.hybrid_sort(a, k, stable=rule).merge_comparisons == want
        assert a.tolist() == sorted(values)
        assert setsort.sorted_counts(values, k, stable=rule)[1].merge_comparisons == want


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


def test_every_zero_is_positive():
    e = setsort.expected_counts(0, 4)
    for value in list(e) + list(setsort.expected_counts(1, 1)):
        assert value == 0 and math.copysign(1, value) == 1, e


def test_the_gil_is_let_go_while_sorting():
    """While one thread sorts, a pure-Python loop in another makes progress:
    it sees the array changed from the one given and then, later, not yet
    the sorted one, which only happens while the sort runs. Held, the GIL
    would keep the loop from running until the sort has ended. (The looks
    are NumPy compares, which ThreadSanitizer does not see: under it, the
    test checks what the module does around the sort, not the race with the
    sort that it makes on purpose.)"""
    rng = np.random.default_rng(1)
    a = rng.integers(-2**31, 2**31, size=60_000, dtype=np.int64).astype(np.int32)
    given = a.copy()
    final = np.sort(a)
    seen = {"between": 0, "looks": 0}
    done = threading.Event()

    def watch():
        while not done.is_set():
            seen["looks"] += 1
            if not np.array_equal(a, given) and not np.array_equal(a, final):
                seen["between"] += 1

    watcher = threading.Thread(target=watch)
    watcher.start()
    # One insertion sort of the whole array, about n^2/4 shifts: long enough
    # that the watcher looks many times while it runs.
    setsort.hybrid_sort(a, a.size, kernel="plain")
    done.set()
    watcher.join()
    assert np.array_equal(a, final)
    assert seen["between"] > 0, seen


def test_a_second_sort_of_an_array_being_sorted_is_refused():
    """A sort of an array that another thread is sorting raises ValueError,
    and the array comes out sorted and a permutation of what it held. The
    second sort starts once the first is seen to be under way; should the
    first end in the instant between, the second sorts a sorted array, so
    the attempt is made again."""
    rng = np.random.default_rng(2)
    refused = 0
    for _ in range(5):
        a = rng.integers(-2**31, 2**31, size=60_000, dtype=np.int64).astype(np.int32)
        given = a.copy()
        first = threading.Thread(target=setsort.hybrid_sort, args=(a, a.size), kwargs={"kernel": "plain"})
        first.start()
        while np.array_equal(a, given) and first.is_alive():
            pass
        try:
            setsort.hybrid_sort(a, 16)
        except ValueError as error:
            assert str(error).startswith("this array is being sorted by another thread")
            refused += 1
        first.join()
        assert np.array_equal(a, np.sort(given))
        if refused:
            break
    assert refused > 0


def _refused_while_sorted(first, second, attempts=5):
    """Whether sorting second is refused while another thread sorts first (at k = its size: a long insertion
    sort), tried up to attempts times with fresh values: the second sort starts once first is seen to change, and
    should the first end in the instant between, the attempt is made again. first comes out sorted either way."""
    rng = np.random.default_rng(5)
    for _ in range(attempts):
        first[:] = rng.integers(-2**31, 2**31, size=first.size, dtype=np.int64).astype(np.int32)
        given = np.array(first)
        sorting = threading.Thread(target=setsort.hybrid_sort, args=(first, first.size), kwargs={"kernel": "plain"})
        sorting.start()
        while np.array_equal(first, given) and sorting.is_alive():
            pass
        refused = False
        try:
            setsort.hybrid_sort(second, 4)
        except ValueError as error:
            assert str(error).startswith("this array is being sorted by another thread"), str(error)
            refused = True
        sorting.join()
        assert np.array_equal(first, np.sort(given))
        if refused:
            return True
    return False


def test_a_view_into_an_array_being_sorted_is_refused():
    """A view that overlaps an array being sorted is the same memory: refused, never sorted beside it."""
    b = np.zeros(30_000, dtype=np.int32)
    assert _refused_while_sorted(b, b[10:20])


def test_two_memory_maps_of_one_file_are_one_array(tmp_path):
    """Two memory maps of one file lie at different addresses but are the same bytes: a sort of the second while
    the first is being sorted is refused, and the file ends sorted, a permutation of what it held. A map of
    another part of the file, and a private (copy-on-write) map, are other memory and sort beside it."""
    path = tmp_path / "values.bin"
    np.zeros(40_000, dtype=np.int32).tofile(path)
    one = np.memmap(path, dtype=np.int32, mode="r+", shape=(30_000,))
    other = np.memmap(path, dtype=np.int32, mode="r+", shape=(30_000,))
    assert _refused_while_sorted(one, other[100:200])
    beyond = np.memmap(path, dtype=np.int32, mode="r+", offset=30_000 * 4, shape=(10_000,))
    private = np.memmap(path, dtype=np.int32, mode="c", shape=(30_000,))
    assert not _refused_while_sorted(one, beyond, attempts=1)
    assert not _refused_while_sorted(one, private, attempts=1)
    del one, other, beyond, private


def test_levels_match_ksweep():
    values = np.random.default_rng(5).integers(-2**31, 2**31, size=1000, dtype=np.int64).astype(np.int32)
    rows = ksweep_csv(["--levels", "--k", "7", "-"], values)
    table = setsort.levels(values, 7)
    for name in ["depth", "ranges", "min_length", "max_length", "leaves", "merge_comparisons", "insertion_shifts"]:
        assert table[name].tolist() == [int(r[name]) for r in rows], name


def test_counts_equal_ksweeps_and_the_sorts_own():
    values = np.random.default_rng(6).integers(-50, 50, size=2000).astype(np.int32)
    rows = ksweep_csv(["--counts", "-"], values)
    every = setsort.counts(values)
    assert list(every) == [name for name in setsort.columns()["counts"] if name != "set"]
    for name in every:
        cell = str if name == "bounds_for" else int
        assert every[name].tolist() == [cell(r[name]) for r in rows], name
    assert set(every["bounds_for"].tolist()) == {"distinct values only"}  # 2000 values of 100 kinds: too many orders.
    asked = setsort.counts(values, range(1, 2001, 37))
    for k, merges, shifts in zip(asked["k"], asked["merge_comparisons"], asked["insertion_shifts"]):
        _, counted = setsort.sorted_counts(values, int(k))
        assert (merges, shifts) == (counted.merge_comparisons, counted.insertion_shifts), k
    assert (asked.least_work_k, asked.fewest_comparisons_k) == (every.least_work_k, every.fewest_comparisons_k)
    assert every.least_work == every["total"].min()
    assert (every["best_merge_comparisons"] + every["best_insertion_shifts"] <= every["total"]).all()
    assert (every["total"] <= every["worst_merge_comparisons"] + every["worst_insertion_shifts"]).all()
    with pytest.raises(ValueError, match="each k must be from 1"):
        setsort.counts(values, [0])
    with pytest.raises(ValueError, match="ks is empty"):
        setsort.counts(values, [])


def test_the_bounds_of_repeated_values_are_their_own():
    few = setsort.counts([5, 5, 5, 5, 5, 1], [6])
    assert few["worst_insertion_shifts"].tolist() == [5] and few["bounds_for"].tolist() == ["these values"]
    distinct = setsort.counts([6, 5, 4, 3, 2, 1], [6])
    assert distinct["worst_insertion_shifts"].tolist() == [15] and distinct["bounds_for"].tolist() == ["distinct values"]


def test_expected_counts_equal_ksweeps():
    values = list(range(300, 0, -1))
    ks = [1, 2, 5, 16, 100]
    rows = ksweep_csv(["--repeat", "1", "--k", ",".join(map(str, ks)), "-"], values)
    for k, row in zip(ks, rows):
        e = setsort.expected_counts(300, k)
        assert e.merge_comparisons == pytest.approx(float(row["expected_merge_comparisons"]), rel=1e-9)
        assert e.insertion_shifts == pytest.approx(float(row["expected_insertion_shifts"]), rel=1e-9)
        assert e.sd_total == pytest.approx(float(row["sd_total"]), rel=1e-9)
