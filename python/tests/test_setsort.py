"""The setsort package: the worked table, the programs' counts, the one rule
for input in every function (a table of cases with their error and the start
of its message), integers of NumPy where ints are taken, the kernels, the GIL
let go while sorting, a second sort of an array being sorted, Ctrl-C in a
sweep, and the sweep, the levels and the sizes against ksweep's CSV."""
import csv
import hashlib
import inspect
import io
import json
import math
import os
import pickle
import re
import signal
import stat
import subprocess
import sys
import threading
import warnings
from fractions import Fraction

import numpy as np
import pytest

import setsort


def worked_table():
    """The rows of testing/worked_table.txt: (values, k, merge comparisons, insertion shifts, insertion comparisons)."""
    path = os.path.join(os.environ["SETSORT_SOURCE_DIR"], "testing", "worked_table.txt")
    rows = []
    with open(path) as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                values, k, m_cmp, i_cmp, compared = line.split(";")
                rows.append(([int(v) for v in values.split()], int(k), int(m_cmp), int(i_cmp), int(compared)))
    return rows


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


class RaisingIndex:
    """An object whose own __index__ fails: its error must pass on as it is."""

    def __index__(self):
        raise ZeroDivisionError("my own error")


RANGE = "lies outside the int32 range -2147483648..2147483647"


# (values, error, start of the message after "<function>'s values"), for
# every function that takes values by the one rule.
INPUT_RULE = [
    ([1 + 2j], TypeError, " must be integers or floats; the value (1+2j) at index 0 is a complex"),
    (np.array([1 + 2j]), TypeError, " must be integers or floats, not complex128: complex numbers have no order"),
    ([True, False], TypeError, " must be integers or floats, not bools"),
    (np.array([True]), TypeError, " must be integers or floats, not bools"),
    (["5"], TypeError, " must be integers or floats, not dtype <U1"),
    ("5 6", TypeError, " must be integers or floats, not str"),
    (np.array(["2020-01-01"], dtype="datetime64[D]"), TypeError, " must be integers or floats, not dtype datetime64[D]"),
    (np.array([1.5], dtype=np.float16), TypeError, " must be integers or floats of 32 or 64 bits, not float16"),
    ([2**70], ValueError, ": the value 1180591620717411303424 at index 0 lies outside the int64 and uint64 ranges"),
    ([2**63, -1], ValueError, ": the value 9223372036854775808 at index 0 lies outside the int64 range and -1 at "
                              "index 1 outside the uint64 range: no integer type holds both"),
    ([2**53 + 1, 0.5], ValueError, ": the value 9007199254740993 at index 0 has no exact float64 beside the floats"),
    ([1, object()], TypeError, " must be integers or floats; the value <object object at"),
    ([1, RaisingIndex()], ZeroDivisionError, "my own error"),
    # Only what is an integer (operator.index) is one: no text that reads as one, and no fraction, rounded.
    (np.array(["12"], dtype=object), TypeError, " must be integers or floats; the value '12' at index 0 is a str"),
    ([Fraction(7, 2)], TypeError, " must be integers or floats; the value Fraction(7, 2) at index 0 is a Fraction"),
]
INPUT_IDS = ["complex", "complex array", "bools", "bool array", "strings", "str", "datetime64", "float16",
             "int past int64", "int64 beside uint64", "inexact int beside floats", "object", "an object's own error",
             "text in an object array", "fraction"]
TAKERS = {
    "sorted_counts": lambda v: setsort.sorted_counts(v, 3),
    "sweep": lambda v: setsort.sweep(v, [1, 2], repeat=1),
    "levels": lambda v: setsort.levels(v, 2),
}


@pytest.mark.parametrize("function", sorted(TAKERS))
@pytest.mark.parametrize("values,error,start", INPUT_RULE, ids=INPUT_IDS)
def test_one_rule_for_values_everywhere(function, values, error, start):
    with pytest.raises(error) as raised:
        TAKERS[function](values)
    message = str(raised.value)
    expected = start if error is ZeroDivisionError else f"{function}'s values{start}"
    assert message.startswith(expected), message


@pytest.mark.parametrize("values", [
    np.array([5, 2, 9, 1], dtype=np.int64), np.array([5, 2, 9, 1], dtype=np.uint8),
    np.array([5, 2, 9, 1], dtype=np.int16), [np.int64(5), np.int32(2), 9, 1], (5, 2, 9, 1),
    np.array([[5, 2], [9, 1]], dtype=np.int32), [5, 2, 9, np.uint64(1)],
], ids=["int64", "uint8", "int16", "numpy scalars", "tuple", "two-dimensional, flattened", "uint64 scalar"])
def test_integers_that_fit_are_converted_exactly(values):
    copy, counts = setsort.sorted_counts(values, 3)
    assert copy.dtype == np.int32 and copy.tolist() == [1, 2, 5, 9] and counts == (3, 2)
    assert setsort.levels(values, 3)["merge_comparisons"].tolist() == [3, 0]
    assert setsort.sweep(values, [3], repeat=1)["total"].tolist() == [5]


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
    assert s.answers.startswith(f"least work: k = ")
    assert f"fastest (generic ({np.dtype(dtype).name}), by the median)" in s.answers


def test_a_sweep_of_floats_in_python_and_in_ksweep_count_and_compare_alike(tmp_path):
    values = [2.5, -1.0, 1e-3, 7.25, 3.0, -0.5, 9.5, 0.0]
    path = tmp_path / "floats.txt"
    path.write_text(" ".join(map(repr, values)) + "\n")
    command = [os.environ["KSWEEP_BIN"], "--values", str(path), "--k", "1:3", "--repeat", "2", "--json", "-"]
    from_file = json.loads(subprocess.run(command, capture_output=True, text=True, check=True).stdout)
    from_python = setsort.sweep(values, range(1, 4), repeat=2)
    assert from_file["provenance"]["data"]["value_type"] == "float64"
    assert from_python.provenance["data"]["values_sha256"] == from_file["provenance"]["data"]["values_sha256"]
    assert [p["merge_comparisons"] for p in from_file["sweeps"][0]["points"]] == from_python["merge_comparisons"].tolist()
    change, = setsort.compare(from_file, from_python)
    assert change["kernel"] == "generic (float64)" and change["text"].startswith("generic (float64): fastest k")


@pytest.mark.parametrize("k", [np.int64(2), np.int32(2), np.uint8(2), 2, True + 1])
def test_numpy_integers_are_ints(k):
    a = np.array([5, 2, 9, 1], dtype=np.int32)
    assert setsort.hybrid_sort(a, k, threads=np.int64(1)) == (3, 2)
    assert setsort.expected_counts(np.int64(4), k).merge_comparisons == pytest.approx(8 / 3)
    assert setsort.sweep([5, 2, 9, 1], np.arange(1, 5), repeat=np.int8(1))["k"].tolist() == [1, 2, 3, 4]


@pytest.mark.parametrize("values, k, default, stable", [([1, 1, 2, 1], 2, 3, 2), ([2, 1, 1], 1, 2, 3)])
def test_the_worked_ties_count_by_either_rule(values, k, default, stable):
    for rule, want in ((False, default), (True, stable)):
        a = np.array(values, dtype=np.int32)
        assert setsort.hybrid_sort(a, k, stable=rule).merge_comparisons == want
        assert a.tolist() == sorted(values)
        assert setsort.sorted_counts(values, k, stable=rule)[1].merge_comparisons == want


def test_a_stable_sweep_counts_by_the_stable_rule_with_an_exact_null():
    values = [3, 1, 3, 2, 1, 3, 2, 2]
    s = setsort.sweep(values, [1, 2, 3], repeat=1, kernel="plain", stable=True)
    for k, m_cmp in zip(s["k"].tolist(), s["merge_comparisons"].tolist()):
        assert m_cmp == setsort.sorted_counts(values, k, stable=True)[1].merge_comparisons
    assert s.null["source"] == "exact"
    assert setsort.sweep(values, [1, 2, 3], repeat=1, kernel="plain").null["source"] != "exact"


def test_the_sweeps_p_is_a_sidak_bound_over_its_groups():
    s = setsort.sweep(np.random.default_rng(3).permutation(600), range(1, 7), repeat=1, kernel="plain")
    null = s.null
    assert null["groups"] == len(set(s["group"].tolist())) == 5
    p_min = min(s["p_total"].tolist())
    assert null["p_sweep"] == pytest.approx(1 - (1 - p_min) ** 5)
    assert null["p_sweep"] >= null["p"]
    assert f"for the largest of 5 groups (a Šidák bound;" in s.answers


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


UNSUPPORTED = [name for name in ("avx512", "avx2") if name not in setsort.kernels()]
KERNELS = "kernel must be one of " + ", ".join(setsort.kernels())


# (call, error, start of the message): the other arguments.
ARGUMENTS = [
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), 2.5), TypeError, "'float' object cannot be interpreted as an integer"),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), 2, threads=-1), ValueError, "threads must be 0 (every core) or more, not -1"),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), 2, 1), TypeError, "hybrid_sort() takes 2 positional arguments"),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), 2, kernel="turbo"), ValueError, KERNELS),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), 2, kernel=["plain"]), TypeError, "kernel must be a str or None, not list"),
    (lambda: setsort.sweep([1, 2], [1], kernel=[]), ValueError, "kernel is an empty list; give None, or some of " + ", ".join(setsort.kernels())),
    (lambda: setsort.sweep([1, 2], [1], kernel=["plain", 3]), TypeError, "kernel names are str, not int"),
    (lambda: setsort.sweep([1, 2], [1], kernel=["turbo"]), ValueError, KERNELS),
    (lambda: setsort.sweep([1, 2], []), ValueError, "ks is empty"),
    (lambda: setsort.sweep([1, 2], [1.5]), TypeError, "'float' object cannot be interpreted as an integer"),
    (lambda: setsort.sweep([], [1]), ValueError, "sweep needs at least one value"),
    (lambda: setsort.sweep([1, 2], [1], repeat=0), ValueError, "repeat must be from 1 to 1000, not 0"),
    (lambda: setsort.sweep([1, 2], [1], repeat=10**12), ValueError, "repeat must be from 1 to 1000, not 1000000000000"),
    (lambda: setsort.sweep([1, 2], [1], statistic="mean"), ValueError, "statistic must be 'median' or 'min', not 'mean'"),
    (lambda: setsort.sweep([1, 2], [1], shuffles=0), ValueError, "shuffles must be from 1 to 100000, not 0"),
    (lambda: setsort.sweep([1, 2], [1], shuffles=10**12), ValueError, "shuffles must be from 1 to 100000, not 10"),
    (lambda: setsort.expected_counts(-1, 2), ValueError, "n must be from 0 to 9223372036854775807, not -1"),
    (lambda: setsort.expected_counts(10**30, 3), ValueError, "n must be from 0 to 9223372036854775807, not 10"),
    # The size sweep takes what ksweep --sizes takes, before any work starts.
    (lambda: setsort.sizes(4, 8, seed=-1, repeat=1), ValueError, "seed must be from 0 to 4294967295, not -1"),
    (lambda: setsort.sizes(4, 8, seed=2**40, repeat=1), ValueError, "seed must be from 0 to 4294967295, not 1099511627776"),
    (lambda: setsort.sizes(4, 8, distinct=2**40, repeat=1), ValueError, "distinct must be from 1 to 2147483647, not 1"),
    (lambda: setsort.sizes(4, 8, repeat=10**12), ValueError, "repeat must be from 1 to 1000, not 1000000000000"),
    (lambda: setsort.sizes(2**62, 2**63 - 1, repeat=1), ValueError, "first must be from 1 to 50000000, not 4611"),
    (lambda: setsort.sizes(4, 2**63 - 1, repeat=1), ValueError, "last must be from 1 to 50000000, not 9223"),
    (lambda: setsort.sizes(1000, 1000, shape="nearly-sorted", swapped=1e13, repeat=1), ValueError,
     "swapped must be a percentage from 0 to 100, not 10000000000000.0"),
    (lambda: setsort.sizes(4, 8, swapped=float("nan"), repeat=1), ValueError, "swapped must be a percentage from 0 to 100, not nan"),
    (lambda: setsort.sizes(4, 8, swapped=-1, repeat=1), ValueError, "swapped must be a percentage from 0 to 100, not -1.0"),
    (lambda: setsort.sizes(4, 8, swapped="1", repeat=1), TypeError, "swapped must be a number from 0 to 100, not str"),
    (lambda: setsort.sizes(4, 8, run_length=0, repeat=1), ValueError, "run_length must be from 1 to 50000000, not 0"),
    (lambda: setsort.sizes(8, 4), ValueError, "last (4) must not be below first (8)"),
    (lambda: setsort.sizes(4, 8, shape="zigzag", repeat=1), ValueError, "shape must be one of random"),
    # Nothing is quietly altered: what ksweep refuses is refused here too.
    (lambda: setsort.sweep([1, 2], [-1, 2]), ValueError, "each k must be from 1 to 2147483647, not -1"),
    (lambda: setsort.sweep([1, 2], range(0, 3)), ValueError, "each k must be from 1 to 2147483647, not 0"),
    (lambda: setsort.sweep([1, 2], [True]), TypeError, "ks must be integers, not bools"),
    # No more ks than ksweep's --k may visit, in the same words, before any is walked.
    (lambda: setsort.sweep([1, 2], range(1, 2**31 - 1)), ValueError,
     "ks visits 2147483646 values of k; at most 100000 are allowed"),
    (lambda: setsort.sweep([1, 2], list(range(1, 100_002))), ValueError,
     "ks visits 100001 values of k; at most 100000 are allowed"),
    # An integer is what operator.index takes: no text, and no fraction rounded.
    (lambda: setsort.sweep([1, 2], ["12"]), TypeError, "'str' object cannot be interpreted as an integer"),
    (lambda: setsort.sweep([1, 2], [Fraction(7, 2)]), TypeError, "'Fraction' object cannot be interpreted as an integer"),
    (lambda: setsort.sweep([1, 2], [1], repeat="12"), TypeError, "'str' object cannot be interpreted as an integer"),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), Fraction(7, 2)), TypeError,
     "'Fraction' object cannot be interpreted as an integer"),
    (lambda: setsort.sweep([1, 2], [1], repeat=2, trials=3), ValueError,
     "trials=3 takes at least as many samples: repeat=3 or more, not 2"),
    (lambda: setsort.sweep([1, 2], [1], repeat=True), TypeError, "repeat must be an integer, not a bool"),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), True), TypeError, "k must be an integer, not a bool"),
    (lambda: setsort.hybrid_sort(np.zeros(2, np.int32), 2, threads=True), TypeError,
     "threads must be an integer, not a bool"),
    (lambda: setsort.levels([1, 2], np.True_), TypeError, "k must be an integer, not a bool"),
    # The grid takes values by the package's rule.
    (lambda: __import__("setsort.grid").grid.sweep_grid(values=[2**40, 1], ks=[1], repeat=1), TypeError,
     "sweep_grid's values must be integers within the int32 range -2147483648..2147483647, not int64"),
    (lambda: __import__("setsort.grid").grid.sweep_grid(values=[1.5, 2.0], ks=[1], repeat=1), TypeError,
     "sweep_grid's values must be integers within the int32 range -2147483648..2147483647, not float64"),
    # A file descriptor is no path.
    (lambda: setsort.load(3), TypeError, "path must be a path (str or os.PathLike), not int"),
    (lambda: setsort.compare(3, 4), TypeError, "path must be a path (str or os.PathLike), not int"),
] + [(lambda name=name: setsort.hybrid_sort(np.zeros(2, np.int32), 2, kernel=name), ValueError, KERNELS)
     for name in UNSUPPORTED]


@pytest.mark.parametrize("call,error,start", ARGUMENTS, ids=[f"{i}" for i in range(len(ARGUMENTS))])
def test_bad_arguments_say_what_is_taken(call, error, start):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value).startswith(start), str(raised.value)


def test_a_sweep_stops_a_range_at_n_and_counts_a_kernel_once():
    values = np.arange(100, 0, -1, dtype=np.int32)
    s = setsort.sweep(values, range(1, 3001), repeat=1, kernel=["plain", "plain"])
    assert s["k"].tolist() == list(range(1, 101))
    assert set(s["kernel"].tolist()) == {"plain"}
    single = setsort.sweep(values, [3000], repeat=1, kernel="plain")
    assert single["k"].tolist() == [3000]  # A k given alone stands, as in ksweep.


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


def test_ctrl_c_ends_a_sweep():
    """SIGINT while a sweep runs ends it with KeyboardInterrupt, between two
    of its steps; without that it would run for minutes. The signal is sent
    once the sweep says it has begun timing (its first progress call), from
    another thread, so that it lands while the sweep runs without the GIL."""
    values = np.random.default_rng(3).permutation(200_000).astype(np.int32)  # Distinct: the null is exact.
    timing = threading.Event()
    calls = []

    def interrupt():
        timing.wait()
        os.kill(os.getpid(), signal.SIGINT)

    # A process started in the background by a shell that is not interactive
    # begins with SIGINT ignored, and Python then installs no handler of its
    # own: the test installs Python's for its duration.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    sender = threading.Thread(target=interrupt, daemon=True)
    sender.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            setsort.sweep(values, range(1, 129), repeat=200, kernel="literal",
                          progress=lambda *where: (calls.append(where), timing.set()))
    finally:
        timing.set()
        sender.join()
        signal.signal(signal.SIGINT, previous)
    assert calls and len(calls) < 128 * 200  # It ended long before its last sample.


def ksweep_csv(args, values=None):
    text = None if values is None else "1\n" + " ".join(map(str, values)) + "\n"
    result = subprocess.run([os.environ["KSWEEP_BIN"], "--csv"] + args, input=text, capture_output=True, text=True,
                            check=True)
    return list(csv.DictReader(io.StringIO(result.stdout)))


@pytest.mark.parametrize("values", [
    np.random.default_rng(3).integers(-1000, 1000, size=700).astype(np.int32),
    np.random.default_rng(4).permutation(700).astype(np.int32),
], ids=["with ties: the null from shuffles", "distinct: the exact null"])
def test_sweep_matches_ksweeps_csv(values):
    ks = [1, 3, 8, 20, 64, 300]
    kernels = setsort.kernels()
    columns = setsort.sweep(values, ks, repeat=2, kernel=kernels)
    lengths = {len(v) for v in columns.values()}
    assert lengths == {len(ks) * len(kernels)}
    rows = ksweep_csv(["--repeat", "1", "--kernel", ",".join(kernels), "--k", ",".join(map(str, ks)), "-"], values)
    assert len(rows) == len(ks) * len(kernels)
    for name in ["set", "n", "k", "merge_comparisons", "insertion_shifts", "total", "shuffles"]:
        assert columns[name].tolist() == [int(r[name]) for r in rows], name
    for name in ["kernel", "null", "statistic"]:
        assert columns[name].tolist() == [r[name] for r in rows], name
    for name in ["expected_merge_comparisons", "expected_insertion_shifts", "sd_merge_comparisons",
                 "sd_insertion_shifts", "sd_total", "z_total", "p_total"]:
        assert np.allclose(columns[name], [float(r[name]) for r in rows], rtol=1e-9), name
    assert columns["null"][0] == ("shuffles" if len(set(values.tolist())) < len(values) else "exact")
    for kernel in kernels:
        mine = columns["kernel"] == kernel
        assert columns["fastest"][mine].sum() == 1
        assert columns["as_fast"][mine][columns["fastest"][mine]].all()
        assert columns["fastest_share"][mine].max() > 0
        assert columns.fits[kernel]["status"] in ("fitted", "too few groups", "singular", "not physical", "disagrees")
    assert (columns["ns_min"] <= columns["ns"]).all() and (columns["ns"] <= columns["ns_q3"]).all()
    assert columns.randomness.startswith("against a random order of these values")


def test_levels_and_sizes_match_ksweep():
    values = np.random.default_rng(5).integers(-2**31, 2**31, size=1000, dtype=np.int64).astype(np.int32)
    rows = ksweep_csv(["--levels", "--k", "7", "-"], values)
    table = setsort.levels(values, 7)
    for name in ["depth", "ranges", "min_length", "max_length", "leaves", "merge_comparisons", "insertion_shifts"]:
        assert table[name].tolist() == [int(r[name]) for r in rows], name
    sized = setsort.sizes(16, 256, 2, shape="few-distinct", distinct=5, seed=3, repeat=1, kernel="plain")
    rows = ksweep_csv(["--sizes", "16:256:2", "--shape", "few-distinct", "--distinct", "5", "--seed", "3", "--repeat",
                       "1", "--kernel", "plain"])
    for name in ["n", "least_work_k", "least_work_total"]:
        assert sized[name].tolist() == [int(r[name]) for r in rows], name


def test_counts_equal_ksweeps_and_the_sorts_own():
    values = np.random.default_rng(6).integers(-50, 50, size=2000).astype(np.int32)
    rows = ksweep_csv(["--counts", "-"], values)
    every = setsort.counts(values)
    assert list(every) == [name for name in setsort.columns()["counts"] if name != "set"]
    for name in every:
        assert every[name].tolist() == [int(r[name]) for r in rows], name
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


def test_expected_counts_equal_ksweeps():
    values = list(range(300, 0, -1))
    ks = [1, 2, 5, 16, 100]
    rows = ksweep_csv(["--repeat", "1", "--k", ",".join(map(str, ks)), "-"], values)
    for k, row in zip(ks, rows):
        e = setsort.expected_counts(300, k)
        assert e.merge_comparisons == pytest.approx(float(row["expected_merge_comparisons"]), rel=1e-9)
        assert e.insertion_shifts == pytest.approx(float(row["expected_insertion_shifts"]), rel=1e-9)
        assert e.sd_total == pytest.approx(float(row["sd_total"]), rel=1e-9)


@pytest.mark.parametrize("name", setsort.__all__)
def test_help_shows_signatures_and_examples(name):
    thing = getattr(setsort, name)
    assert thing.__doc__, name
    if inspect.isfunction(thing):
        signature = inspect.signature(thing)
        assert str(signature).startswith("("), name
        assert "Parameters" in thing.__doc__ or name == "kernels", name
        assert "Examples" in thing.__doc__, name
    assert setsort.__version__


def _samples(ks, time, trials=3, rounds=5, spread=0.002):
    """Made-up samples, (trials, len(ks), rounds): time(k, trial) each, spread by +-spread; none (NaN) where it is
    None."""
    wobble = np.linspace(-spread, spread, rounds)
    return [[[time(k, t) * (1 + w) if time(k, t) is not None else math.nan for w in wobble] for k in ks]
            for t in range(trials)]


_VALUES = np.random.default_rng(5).permutation(2000).astype(np.int32)
_KS = list(range(1, 65))


def _group_of():
    """Each k of _KS to its group: the ks that sort _VALUES alike."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        table = setsort.sweep_samples(_VALUES, _KS, _samples(_KS, lambda k, t: 1e6), kernel="plain")
    return dict(zip(table["k"].tolist(), table["group"].tolist()))


_GROUP = _group_of()


def _model(values, ks):
    """Times that a cost per comparison, per shift and per leaf make exactly."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        table = setsort.sweep_samples(values, ks, _samples(ks, lambda k, t: 1e6), kernel="plain")
    merges = dict(zip(table["k"].tolist(), table["merge_comparisons"].tolist()))
    shifts = dict(zip(table["k"].tolist(), table["insertion_shifts"].tolist()))
    leaves = {k: int(setsort.levels(values, k)["leaves"].sum()) for k in ks}
    return lambda k, t: 2.5 * merges[k] + 0.7 * shifts[k] + 30.0 * leaves[k]


# Each warning of a sweep, made to happen by the samples given: its category and
# a phrase of its text; the last row warns of nothing.
_WARNING_CASES = [
    ("unsteady", lambda k, t: 1e6 + 1e5 * abs(_GROUP[k] - _GROUP[20]), dict(spread=0.4), setsort.UnsteadyTimingWarning,
     "ks unsteady"),
    ("edge", lambda k, t: 2e6 - 1e4 * _GROUP[k], {}, setsort.EdgeOfRangeWarning, "lies on the last k swept (64)"),
    ("trials", lambda k, t: 0.8e6 if _GROUP[k] == _GROUP[8 if t < 2 else 40] else 1e6, {}, setsort.TrialsDisagreeWarning,
     "trials disagree"),
    ("fit", None, {}, setsort.FitDisagreesWarning, "the cost fit disagrees with the measurement"),
    # A group out of the race after the first trial (no samples in the
    # others), whose samples lie within 10% of the fastest's.
    ("race", lambda k, t: None if _GROUP[k] == _GROUP[40] and t > 0 else 1.05e6 if _GROUP[k] == _GROUP[40] else
     1e6 + 1e5 * abs(_GROUP[k] - _GROUP[20]), {}, setsort.RacedOutWarning, "left the race after 2 samples"),
    ("none", None, {}, None, ""),
]


@pytest.mark.parametrize("kind,time,options,category,phrase", _WARNING_CASES, ids=[c[0] for c in _WARNING_CASES])
def test_each_warning_has_its_category(kind, time, options, category, phrase):
    if time is None:  # Times the cost model makes: the fit's own, and one group that beats its best.
        model = _model(_VALUES, _KS)
        best = min(model(k, 0) for k in _KS)
        time = model if kind == "none" else lambda k, t: 0.9 * best if _GROUP[k] == _GROUP[4] else model(k, t)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = setsort.sweep_samples(_VALUES, _KS, _samples(_KS, time, **options), kernel="plain")
    mine = [w for w in caught if issubclass(w.category, setsort.SweepWarning)]
    answers = result.kernels["plain"]
    if category is None:
        assert mine == [] and answers["warnings"] == []
        assert answers["fastest_edge"] == "" and not answers["trials_disagree"]
        return
    assert [w for w in mine if w.category is category], [str(w.message) for w in mine]
    assert any(phrase in str(w.message) for w in mine if w.category is category), [str(w.message) for w in mine]
    assert (kind, ) in [(k, ) for k, _ in answers["warnings"]]
    if kind == "edge":
        assert answers["fastest_edge"] == "last" and answers["band"][-1][1] == 64
    if kind == "trials":
        assert answers["trials_disagree"]
        assert [wins for _, wins in answers["trials"]] == [2, 1]
    if kind == "fit":
        assert result.fits["plain"]["status"] == "disagrees"
        assert result.fits["plain"]["predicted_k"] is None
        assert math.isnan(result["fit_ns"][0]) is False  # Its costs are shown, its k is not used.


def test_the_answers_are_plain_values():
    result = setsort.sweep_samples(_VALUES, _KS, _samples(_KS, lambda k, t: 1e6 + 1e5 * abs(_GROUP[k] - _GROUP[20])),
                                   kernel="plain")
    answers = result.kernels["plain"]
    assert type(answers["fastest_k"]) is int and answers["fastest_k"] <= 20
    assert all(type(a) is int and type(b) is int and a <= b for a, b in answers["band"])
    assert isinstance(answers["shares"], dict) and sum(answers["shares"].values()) == pytest.approx(1.0)
    assert sum(wins for _, wins in answers["trials"]) == result.trials == 3
    null = result.null
    assert null["source"] == "exact" and null["z"] is not None and 0 <= null["p"] <= 1
    assert null["far_from_random"] == (abs(null["z"]) > null["far_from_random_sd"])
    text = repr(result)
    assert text.startswith("<SweepResult n=2000, k 1-64, 3 trials") and len(text) < 200, text
    assert set(setsort.columns()["sweep"]) <= set(result), set(setsort.columns()["sweep"]) - set(result)


def test_the_seed_draws_the_shuffles():
    values = np.random.default_rng(2).integers(0, 6, 500).astype(np.int32)  # Repeats: the null is shuffled.
    ks = [1, 4, 16]
    flat = _samples(ks, lambda k, t: 1e6 * k)
    one = setsort.sweep_samples(values, ks, flat, shuffles=50, seed=1)
    again = setsort.sweep_samples(values, ks, flat, shuffles=50, seed=1)
    other = setsort.sweep_samples(values, ks, flat, shuffles=50, seed=2)
    assert one.null["source"] == "shuffles"
    assert one["expected_insertion_shifts"].tolist() == again["expected_insertion_shifts"].tolist()
    assert one["expected_insertion_shifts"].tolist() != other["expected_insertion_shifts"].tolist()
    assert one["expected_insertion_comparisons"].tolist() != other["expected_insertion_comparisons"].tolist()


def test_progress_is_called_before_every_sample():
    seen = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        setsort.sweep([5, 2, 9, 1] * 10, [1, 2, 3], repeat=4, trials=2, kernel="plain",
                      progress=lambda round_, rounds, k, left: seen.append((round_, rounds, k)))
    # Two trials of two rounds, three groups of k each: every group in the
    # first trial, and at least the fastest in the second (a group clearly
    # slower leaves the race).
    assert 2 * 3 + 2 <= len(seen) <= 2 * 2 * 3
    assert sorted({r for r, _, _ in seen}) == [1, 2, 3, 4] and {n for _, n, _ in seen} == {4}
    assert {k for _, _, k in seen} == {1, 2, 3}
    with pytest.raises(TypeError):
        setsort.sweep([1, 2], [1], repeat=1, progress=3)


def test_a_progress_callable_that_takes_the_shuffles_is_told_of_the_null():
    samples, null = [], []

    def progress(round_, rounds, k, left, shuffle=0, shuffles=0):
        if shuffles:
            null.append((shuffle, shuffles, left))
        else:
            samples.append((round_, k))

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        # Repeated values: their null is from shuffles, one a block on one job.
        setsort.sweep([5, 2, 9, 1] * 10, [1, 2], repeat=2, trials=1, kernel="plain", shuffles=30, jobs=1,
                      progress=progress)
    assert samples
    assert null and all(most == 30 and left >= 0 for _, most, left in null)
    done = [d for d, _, _ in null]
    assert done == sorted(set(done)) and 1 <= done[0] and done[-1] < 30


def test_the_progress_line_says_what_ksweeps_says(capsys):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        setsort.sweep([5, 2, 9, 1] * 10, [1, 2], repeat=2, trials=1, kernel="plain", progress=True, jobs=1)
    line = capsys.readouterr().err
    assert re.search(r"\rsetsort\.sweep: round [12] of 2, k = [12](; about [0-9.]+ [mµn]?s left)?\x1b\[K", line), line
    # Then the null's shuffles, one at a time on one job, until they stop.
    assert "\rsetsort.sweep: the null, 1 of at most 200 shuffles" in line, line
    assert line.endswith("\r\x1b[K")


def test_samples_of_the_wrong_shape_are_refused():
    with pytest.raises(ValueError, match="shaped"):
        setsort.sweep_samples([1, 2, 3], [1, 2], [[[1.0]]])
    with pytest.raises(ValueError, match="negative or not finite"):
        setsort.sweep_samples([1, 2, 3], [1, 2], [[[1.0], [float("inf")]]])
    with pytest.raises(ValueError, match="a group of k has no sample in any trial"):  # A NaN is no sample.
        setsort.sweep_samples([1, 2, 3], [1, 2], [[[1.0], [float("nan")]]])
    with pytest.raises(ValueError, match="kernel names"):
        setsort.sweep_samples([1, 2, 3], [1, 2], [[[1.0], [2.0]]], kernel="fast")


def _schema():
    import jsonschema  # Debian's python3-jsonschema, or the package index's in the fresh environment.
    with open(os.path.join(os.environ["SETSORT_SOURCE_DIR"], "docs", "sweep.schema.json")) as schema:
        return jsonschema, json.load(schema)


def test_ksweeps_saved_run_names_its_data_and_command(tmp_path):
    jsonschema, schema = _schema()
    text = "3\n5 2 9 1\n\n2\n4 8 1\n"
    path = tmp_path / "sets.txt"
    path.write_text(text)
    command = [os.environ["KSWEEP_BIN"], "--k", "1:4", "--repeat", "2", "--kernel", "plain", "--json", "-"]
    from_file = json.loads(subprocess.run(command + [str(path)], capture_output=True, text=True, check=True).stdout)
    from_pipe = json.loads(subprocess.run(command + ["-"], input=text, capture_output=True, text=True,
                                          check=True).stdout)
    for document, name in ((from_file, str(path)), (from_pipe, "-")):
        jsonschema.validate(document, schema)
        data = document["provenance"]["data"]
        assert data == {"kind": "file", "file": name, "format": "sets", "bytes": len(text),
                        "sha256": hashlib.sha256(text.encode()).hexdigest()}
        assert document["provenance"]["command"][1:] == command[1:] + [name]
        assert [s["n"] for s in document["sweeps"]] == [4, 3]
        samples = document["sweeps"][0]["kernels"][0]["samples_ns"]
        assert len(samples) == 2 and all(len(trial) == 4 for trial in samples)
    runs = setsort.load(_write(tmp_path / "a.json", from_file))
    assert [r["k"].tolist() for r in runs] == [[1, 2, 3, 4], [1, 2, 3]]
    assert runs[0]["insertion_comparisons"].tolist() == [0, 2, 2, 5]


def test_a_sweep_of_a_file_and_of_the_same_values_in_python_compare(tmp_path):
    values = [9, 4, 7, 1, 8, 2, 6, 3, 5]
    path = tmp_path / "values.txt"
    path.write_text("\n".join(map(str, values)) + "\n")
    command = [os.environ["KSWEEP_BIN"], "--values", str(path), "--k", "1:4", "--repeat", "2", "--kernel", "plain",
               "--json", "-"]
    from_file = json.loads(subprocess.run(command, capture_output=True, text=True, check=True).stdout)
    data = from_file["provenance"]["data"]
    from_python = setsort.sweep(values, range(1, 5), repeat=2, kernel="plain")
    assert from_python.provenance["data"]["values_sha256"] == data["values_sha256"]
    assert data["value_type"] == "int32"
    change, = setsort.compare(from_file, from_python)
    assert change["kernel"] == "plain"
    other = setsort.sweep(values[::-1], range(1, 5), repeat=2, kernel="plain")
    with pytest.raises(ValueError, match="other data"):
        setsort.compare(from_file, other)


def _write(path, document):
    path.write_text(json.dumps(document))
    return path


def test_a_result_saved_and_loaded_says_the_same(tmp_path):
    jsonschema, schema = _schema()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        values = np.random.default_rng(9).integers(0, 50, 3000).astype(np.int32)
        result = setsort.sweep(values, range(1, 33), repeat=4, trials=2, kernel="plain", seed=4)
        sized = setsort.sizes(64, 256, repeat=1, kernel="plain")
        for made in (result, sized):
            jsonschema.validate(json.loads(made.to_json()), schema)
        loaded = setsort.load(_write(tmp_path / "r.json", json.loads(result.to_json(tmp_path / "written.json"))))
        again = setsort.load(tmp_path / "written.json")
    provenance = result.provenance
    assert provenance["program"] == "setsort (Python)" and provenance["seed"] == 4
    assert provenance["data"] == {
        "kind": "values", "values": 3000, "sha256": hashlib.sha256(values.tobytes()).hexdigest(),
        "values_sha256": hashlib.sha256(b"setsort-values/1 int32\n" + values.astype("<i4").tobytes()).hexdigest(),
        "value_type": "int32"}
    assert provenance["command"][0].startswith("setsort.sweep(<3000 int32 values>, ks=[1, ..., 32], repeat=4")
    for name in setsort.columns()["sweep"]:
        assert np.array_equal(loaded[name], result[name]), name
        assert np.array_equal(again[name], result[name]), name
    assert loaded.kernels == result.kernels and loaded.null == result.null
    sizes = setsort.load(_write(tmp_path / "s.json", json.loads(sized.to_json())))
    assert isinstance(sizes, setsort.SizesResult) and sizes["n"].tolist() == [64, 128, 256]
    assert setsort.compare(result, loaded)[0]["time_moved"] is False


@pytest.mark.parametrize("factor,moved", [(1.0, False), (1.3, True)])
def test_compare_says_whether_the_time_moved(factor, moved):
    ks = list(range(1, 33))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        old = setsort.sweep_samples(_VALUES, ks, _samples(ks, lambda k, t: 1e6 + 1e4 * abs(k - 16)))
        new = setsort.sweep_samples(_VALUES, ks, _samples(ks, lambda k, t: factor * (1e6 + 1e4 * abs(k - 16))))
    change, = setsort.compare(old, new)
    assert change["time_moved"] is moved and change["k_moved"] is False
    assert change["ratio"] == pytest.approx(factor) and change["trial_noise"] is True
    assert 0 <= change["ratio_error"] < 0.01 and change["common_groups"] == 10 and change["other_ks"] is False
    assert change["text"].endswith("beyond the noise" if moved else "within the noise")
    with pytest.raises(ValueError, match="other data"):
        setsort.compare(old, setsort.sweep_samples(_VALUES[:-1], ks, _samples(ks, lambda k, t: 1e6)))
    with pytest.raises(ValueError, match="other kernels"):
        setsort.compare(old, setsort.sweep_samples(_VALUES, ks, _samples(ks, lambda k, t: 1e6), kernel="avx512"))
    with pytest.raises(ValueError, match="no kernel in common"):
        setsort.compare(old, setsort.sweep_samples(_VALUES, ks, _samples(ks, lambda k, t: 1e6), kernel="avx512"),
                        anyway=True)
    # A gate: fail_above says which change failed; strict raises.
    gated, = setsort.compare(old, new, fail_above=10)
    assert gated["failed"] is moved and "failed" not in change
    assert setsort.compare(old, new, fail_above=50)[0]["failed"] is False
    if moved:
        with pytest.raises(setsort.TimeGrewError, match="plain's fastest time grew 30%, beyond the noise and past "
                                                         "fail_above 10%") as raised:
            setsort.compare(old, new, fail_above=10, strict=True)
        assert raised.value.changes[0]["failed"] is True
    else:
        assert setsort.compare(old, new, fail_above=0, strict=True)[0]["failed"] is False
    with pytest.raises(ValueError, match="fail_above must be a percentage from 0 to 1e"):
        setsort.compare(old, new, fail_above=-1)


def test_a_grid_in_this_process_pickles_and_keeps_the_machine():
    from setsort.grid import sweep_grid
    grid = sweep_grid(shapes=["random", "few-distinct"], sizes=[300, 600], seeds=[1, 2], ks=range(1, 17), repeat=2,
                      trials=1, kernel="plain")
    assert len(grid.cells) == 8 and len(grid.machines) == 1
    again = pickle.loads(pickle.dumps(grid.cells))
    assert again[0]["result"].kernels == grid.cells[0]["result"].kernels
    assert np.array_equal(again[3]["result"]["total"], grid.cells[3]["result"]["total"])
    answers = grid.answers()
    assert all(len(seeds) == 2 for seeds in answers.values())  # Two seeds per machine, shape, n and kernel.
    first = answers[(grid.machines[0], "random", 300, "plain")]
    assert [a["seed"] for a in first] == [1, 2]
    assert set(first[0]) == {"seed", "fastest_k", "fastest_ns", "band", "band_text", "trials", "trials_disagree",
                             "fastest_edge", "band_edge", "warnings"}
    assert first[0]["fastest_k"] == grid.cells[0]["result"].kernels["plain"]["fastest_k"]
    records = grid.counts()
    assert len(records) == 8 and records[0] == {
        "shape": "random", "n": 300, "seed": 1, "least_work_k": grid.cells[0]["result"].least_work_k,
        "least_work_k_every": grid.cells[0]["result"].least_work_k_every,
        "fewest_comparisons_k": grid.cells[0]["result"].fewest_comparisons_k,
        "fewest_comparisons_k_every": grid.cells[0]["result"].fewest_comparisons_k_every}
    shuffled = sweep_grid(values=np.arange(500), seeds=[3, 4], ks=[1, 8, 32], repeat=1, kernel="plain")
    assert [c["shape"] for c in shuffled.cells] == ["shuffle", "shuffle"]
    assert shuffled.cells[0]["result"]["total"].tolist() != shuffled.cells[1]["result"]["total"].tolist()


def test_a_grids_cells_warn_on_the_client_naming_the_cell():
    from setsort import grid as grid_module
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        # Fastest on the last k swept: an edge, whatever the machine.
        result = setsort.sweep_samples(_VALUES, range(1, 9), _samples(range(1, 9), lambda k, t: 1e6 - 1e4 * k))
    cell = {"shape": "random", "n": len(_VALUES), "seed": 3, "machine": "here (a CPU)", "result": result}
    with pytest.warns(setsort.EdgeOfRangeWarning, match=f"random {len(_VALUES)}, seed 3, on here \\(a CPU\\): "):
        grid_module._warn_on_the_client([cell])
    edge, = [text for kind, text in grid_module.GridResult([cell]).answers()[("here (a CPU)", "random", len(_VALUES),
                                                                              "plain")][0]["warnings"]
             if kind == "edge"]
    assert "widen" in edge


def test_a_grid_on_a_local_cluster_counts_as_one_process_does():
    distributed = pytest.importorskip("distributed")  # In the fresh environment of .ci/run, from the package index.
    from setsort.grid import sweep_grid
    options = dict(shapes=["random", "nearly-sorted"], sizes=[400, 800], seeds=[1, 2], ks=range(1, 33), repeat=2,
                   trials=1, kernel="plain")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            spread = sweep_grid(client=client, **options)
    here = sweep_grid(**options)
    assert spread.counts() == here.counts()
    for there, mine in zip(spread.cells, here.cells):
        for name in ("merge_comparisons", "insertion_shifts", "insertion_comparisons"):
            assert np.array_equal(there["result"][name], mine["result"][name]), name
        assert there["result"].provenance["program"] == "setsort (Python)"


def _a_run():
    """The JSON of a small run of made-up samples."""
    return setsort.sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4]).to_json()


@pytest.mark.parametrize("edit,says", [
    (lambda text: text.replace("1010.0", "1e400", 1), "not JSON"),
    (lambda text: text.replace('"resamples": 1000', '"resamples": 2147483647'), '"resamples" is 2147483647'),
    (lambda text: text.replace('"resamples": 1000', '"resamples": 4294968296'), '"resamples" is 4294968296'),
    (lambda text: text.replace('"version": 1', '"version": 1e300'), '"version" is not a whole number'),
    (lambda text: text.replace("1010.0", "-1.0", 1), "not a positive number of nanoseconds"),
], ids=["past a double", "resamples without end", "resamples past 32 bits", "version past an int", "negative"])
def test_load_refuses_what_no_run_holds_with_a_value_error(tmp_path, edit, says):
    path = tmp_path / "run.json"
    path.write_text(edit(_a_run()))
    with pytest.raises(ValueError, match=says):
        setsort.load(path)
    with pytest.raises(ValueError, match=says):
        setsort.compare(path, _a_run())


def test_load_reads_regular_files_only_and_skips_a_byte_order_mark_as_ksweep_does(tmp_path):
    with pytest.raises(ValueError, match="cannot read the saved run /dev/zero: not a regular file"):
        setsort.load("/dev/zero")
    bom = tmp_path / "bom.json"
    bom.write_bytes(b"\xef\xbb\xbf" + _a_run().encode())
    assert setsort.load(bom).kernels == setsort.load(json.loads(_a_run())).kernels
    # ksweep takes the same file as a saved run, not as a set file.
    compared = subprocess.run([os.environ["KSWEEP_BIN"], "--compare", str(bom), str(bom)], capture_output=True,
                              text=True)
    assert compared.returncode == 0, compared.stderr
    assert "plain: fastest k 1 -> 1" in compared.stdout


def test_to_json_writes_as_ksweep_does(tmp_path, monkeypatch):
    result = setsort.sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4])
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(ValueError, match="not a regular file"):
        result.to_json(fifo)
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    with pytest.raises(ValueError, match="a folder"):
        result.to_json(tmp_path)
    # A symlink's target is written, and the link stays.
    target = tmp_path / "target.json"
    target.write_text("old")
    os.chmod(target, 0o640)
    (tmp_path / "link.json").symlink_to("target.json")
    result.to_json(tmp_path / "link.json")
    assert (tmp_path / "link.json").is_symlink() and json.loads(target.read_text())["schema"] == "setsort-sweep"
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o640
    # A failure leaves the file as it was and no temporary beside it.
    monkeypatch.setattr(os, "replace", lambda *a: (_ for _ in ()).throw(OSError("refused")))
    with pytest.raises(OSError, match="refused"):
        result.to_json(tmp_path / "new.json")
    monkeypatch.undo()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo", "link.json", "target.json"]


def test_to_json_is_safe_from_several_threads(tmp_path):
    result = setsort.sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4])
    path = tmp_path / "run.json"
    errors = []

    def write():
        for _ in range(50):
            try:
                result.to_json(path)
            except Exception as e:  # Collected, for the assertion below.
                errors.append(e)

    threads = [threading.Thread(target=write) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert setsort.load(path).kernels == result.kernels
    assert [p.name for p in tmp_path.iterdir()] == ["run.json"]


def test_a_notebook_shows_the_answers_and_the_chart():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        result = setsort.sweep_samples(_VALUES, range(1, 33), _samples(range(1, 33), lambda k, t: 1e6 + 1e4 * abs(k - 16)))
        sized = setsort.sizes(64, 256, repeat=1, kernel="plain")
    shown = result._repr_html_()
    fastest = f"fastest (plain, by the median): k = {result.kernels['plain']['fastest_k']} "
    assert result.answers.startswith("least work: k = ") and fastest in result.answers
    assert "least work: k = " in shown and fastest in shown
    assert "n = 64, plain: least work k = " in sized._repr_html_()
    tree = setsort.levels([5, 2, 9, 1], 3)._repr_html_()
    assert tree.startswith('<div class="setsort-LevelsResult"><pre>depth 0: 1 ranges of 4-4 values, 0 leaves; '
                           '3 merge comparisons, 0 insertion shifts\ndepth 1: 2 ranges of 2-2 values, 2 leaves; '
                           '0 merge comparisons, 2 insertion shifts\nk = 3: 3 merge comparisons, 2 insertion shifts')
    # The charts ksweep draws, whether or not matplotlib is installed: the sweep's, the sizes' and the tree's.
    assert 'data-series="total"' in shown and 'data-series="ns_plain"' in shown
    assert 'data-series="least_work_k"' in sized._repr_html_()
    assert '<g data-range="0..3" data-kind="merge">' in tree and tree.count('data-kind="leaf"') == 2
    again = setsort.load(json.loads(result.to_json()))
    assert again._repr_html_().startswith('<div class="setsort-SweepResult"><pre>least work')


def test_to_frame_gives_a_row_per_k_and_kernel_or_names_pandas(monkeypatch):
    result = setsort.sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4])
    try:
        import pandas  # noqa: F401  From the package index in the wheel's fresh environment.
    except ImportError:
        pass
    else:
        frame = result.to_frame()
        assert list(frame.columns) == list(result) and len(frame) == 4
        assert frame["k"].tolist() == [1, 2, 3, 4] and frame["kernel"].tolist() == ["plain"] * 4
        assert len(setsort.sizes(4, 16, repeat=1, kernel="plain").to_frame()) == 3
        assert setsort.levels([5, 2, 9, 1], 3).to_frame()["insertion_shifts"].tolist() == [0, 2]
    monkeypatch.setitem(sys.modules, "pandas", None)  # As if it were not installed.
    with pytest.raises(ImportError, match="to_frame\\(\\) needs pandas, which is not installed: pip install pandas"):
        result.to_frame()


def test_a_saved_run_names_its_machines_state_and_compare_warns_when_it_differs():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        result = setsort.sweep([5, 2, 9, 1] * 50, range(1, 9), repeat=2, kernel="plain")
    machine = result.provenance["machine"]
    assert set(machine) == {"mhz_per_cpu", "max_mhz", "governor", "cpu_scaling_enabled", "caches", "load_avg",
                            "load_avg_end", "cpus_shared", "library_build_type", "git_commit"}
    assert len(machine["load_avg"]) == 3 and len(machine["load_avg_end"]) == 3
    assert machine["cpus_shared"] == (max(machine["load_avg"][0], machine["load_avg_end"][0]) > result.provenance["cores"])
    assert machine["library_build_type"]
    other = json.loads(result.to_json())
    other["provenance"]["machine"]["library_build_type"] = "Debug" if machine["library_build_type"] != "Debug" else "Release"
    with pytest.warns(setsort.MachineDiffersWarning, match="the runs' machines differ: the library was built as"):
        setsort.compare(result, other)
    del other["provenance"]["machine"]  # As a run saved before the state was kept.
    # A run made while other work shared the CPUs says so whatever it is
    # compared with: the run compared here is made one that did not.
    quiet = json.loads(result.to_json())
    quiet["provenance"]["machine"].update(cpus_shared=False, load_avg=[0.5, 0.5, 0.5], load_avg_end=[0.5, 0.5, 0.5])
    with warnings.catch_warnings():
        warnings.simplefilter("error", setsort.MachineDiffersWarning)
        setsort.compare(quiet, other)


def test_a_sweep_without_ks_walks_the_groups_until_the_time_turns():
    values = np.random.default_rng(3).permutation(3000).astype(np.int32)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        walked = setsort.sweep(values, repeat=2, trials=1, kernel="plain")
    ks = walked["k"].tolist()
    every = [1, 2, 3, 5, 6, 11, 12, 23, 24, 46, 47, 93, 94, 187, 188, 375, 750, 1500, 3000]
    assert walked.walk["walked"] is True and ks == every[:len(ks)] and walked.walk["last_k"] == ks[-1]
    assert walked.walk["text"].startswith("timed every group of k from 1 to ")
    if walked.walk["turned"]:
        assert ks[-1] < 3000 and "where the time had turned" in walked.walk["text"]
    assert walked.provenance["command"][0].startswith("setsort.sweep(<3000 int32 values>, ks=None, repeat=2")
    given = setsort.sweep(values, [5, 40], repeat=1, kernel="plain")
    assert given.walk == {"walked": False, "turned": False, "last_k": None, "text": ""}


def test_the_null_is_the_same_on_any_number_of_jobs():
    values = np.random.default_rng(4).integers(0, 20, 2000).astype(np.int32)
    nulls = []
    for jobs in (1, 3):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", setsort.SweepWarning)
            result = setsort.sweep(values, [4, 16, 64], repeat=1, kernel="plain", shuffles=40, jobs=jobs)
        nulls.append((result.null, result["p_total"].tolist(), result["z_total"].tolist()))
    assert nulls[0] == nulls[1] and nulls[0][0]["source"] == "shuffles" and nulls[0][0]["p_from_shuffles"] is True
    with pytest.raises(ValueError, match="jobs must be"):
        setsort.sweep(values, [4], repeat=1, jobs=0)
