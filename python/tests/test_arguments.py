"""The package's one rule for values and arguments, in every function that takes them: a table of cases with their
error and the start of its message, the integers that fit converted exactly, any Python or NumPy integer where ints
are taken, and every public name's help."""
import inspect
from fractions import Fraction

import numpy as np
import pytest

import setsort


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


@pytest.mark.parametrize("k", [np.int64(2), np.int32(2), np.uint8(2), 2, True + 1])
def test_numpy_integers_are_ints(k):
    a = np.array([5, 2, 9, 1], dtype=np.int32)
    assert setsort.hybrid_sort(a, k, threads=np.int64(1)) == (3, 2)
    assert setsort.expected_counts(np.int64(4), k).merge_comparisons == pytest.approx(8 / 3)
    assert setsort.sweep([5, 2, 9, 1], np.arange(1, 5), repeat=np.int8(1))["k"].tolist() == [1, 2, 3, 4]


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
    (lambda: setsort.sweep([1, 2], [1], shuffles=-1), ValueError, "shuffles must be from 0 to 100000, not -1"),
    (lambda: setsort.sweep([1, 2], [1], shuffles=10**12), ValueError, "shuffles must be from 0 to 100000, not 10"),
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
