"""The package's one rule for the values and arguments every function takes, checked before anything
reaches the extension."""
import operator

import numpy as np

from . import _setsort


_INT32_MIN = -2**31


_INT32_MAX = 2**31 - 1


_RANGE = "-2147483648..2147483647"


def _int32_values(values, what):
    """values as a new one-dimensional int32 array, by the module's one rule; values of another type (wider
    integers, floats) are refused, naming what to do."""
    numbers = _numbers(values, what)
    if numbers.dtype != np.int32:
        raise TypeError(f"{what} must be integers within the int32 range {_RANGE}, not {numbers.dtype}")
    return numbers


_FLOATS = (np.float32, np.float64)


def _numbers(values, what):
    """values as a new one-dimensional array the sorts take, by the module's one rule: integers that all fit
    int32 as int32 (the tuned kernels sort them); wider integers as int64, or uint64 when none is negative;
    floats as float32 or float64, as given (a sequence's as float64, each int in it exactly). Anything else
    (bools, complex numbers, strings, dates, objects that are no numbers) is refused, naming what it is."""
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{what} must be integers or floats, not {type(values).__name__}; "
                        "convert text with int() or float(), or split it first")
    array = values if isinstance(values, np.ndarray) else np.asarray(values)
    kind = array.dtype.kind
    if kind in "fc" and not isinstance(values, np.ndarray):
        # NumPy makes floats of ints it cannot hold in one integer type (an int64 beside a uint64), and
        # rounds big ints beside floats: each element is judged on its own.
        array = np.asarray(values, dtype=object)
        kind = "O"
    if array.size == 0:
        return np.zeros(0, dtype=np.int32)
    if kind == "b":
        raise TypeError(f"{what} must be integers or floats, not bools; if 0 and 1 are meant, convert with "
                        "np.asarray(values, dtype=np.int32)")
    if kind == "c":
        raise TypeError(f"{what} must be integers or floats, not {array.dtype}: complex numbers have no order")
    if kind == "O":
        return _objects(array.ravel(), what)
    if kind == "f":
        if array.dtype.type not in _FLOATS:
            raise TypeError(f"{what} must be integers or floats of 32 or 64 bits, not {array.dtype}; convert with "
                            "a.astype(np.float32)")
        return np.array(array.ravel(), dtype=array.dtype.newbyteorder("="))
    if kind not in "iu":
        raise TypeError(f"{what} must be integers or floats, not dtype {array.dtype}; convert with int(), float() "
                        "or a.astype(...)")
    flat = array.ravel()
    low, high = int(flat.min()), int(flat.max())
    if _INT32_MIN <= low and high <= _INT32_MAX:
        return flat.astype(np.int32)
    return flat.astype(np.uint64 if high >= 2**63 else np.int64)


def _order_of(numbers):
    """numbers (from _numbers) as int32 values that sort and count as they do: themselves when int32, else
    their ranks, equal numbers alike and NaN last, as the sorts order them."""
    if numbers.dtype == np.int32:
        return numbers
    return np.unique(numbers, return_inverse=True)[1].astype(np.int32).ravel()


def _objects(flat, what):
    """The objects of flat as numbers: each an integer by operator.index (its own errors pass on) or a float,
    not a bool; ints beside floats must be exact floats. Every type is judged before any range."""
    numbers = []
    for at, value in enumerate(flat):
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{what} must be integers or floats, not bools (at index {at})")
        if isinstance(value, (float, np.floating)):
            numbers.append(float(value))
            continue
        try:
            numbers.append(operator.index(value))
        except TypeError:
            raise TypeError(f"{what} must be integers or floats; the value {value!r} at index {at} is a "
                            f"{type(value).__name__}") from None
    if any(isinstance(v, float) for v in numbers):
        for at, v in enumerate(numbers):
            if isinstance(v, int) and float(v) != v:
                raise ValueError(f"{what}: the value {v} at index {at} has no exact float64 beside the floats")
        return np.array(numbers, dtype=np.float64)
    low, high = min(numbers), max(numbers)
    if _INT32_MIN <= low and high <= _INT32_MAX:
        return np.array(numbers, dtype=np.int32)
    if -2**63 <= low and high < 2**63:
        return np.array(numbers, dtype=np.int64)
    if 0 <= low and high < 2**64:
        return np.array(numbers, dtype=np.uint64)
    beyond = next((i for i, v in enumerate(numbers) if not -2**63 <= v < 2**64), None)
    if beyond is not None:
        raise ValueError(f"{what}: the value {numbers[beyond]} at index {beyond} lies outside the int64 and uint64 "
                         "ranges")
    big = next(i for i, v in enumerate(numbers) if v >= 2**63)
    negative = next(i for i, v in enumerate(numbers) if v < 0)
    raise ValueError(f"{what}: the value {numbers[big]} at index {big} lies outside the int64 range and "
                     f"{numbers[negative]} at index {negative} outside the uint64 range: no integer type holds both")


def _kernel_names(kernel, one):
    """kernel as a list of the kernel names it gives (empty for None); one: a single kernel only."""
    if kernel is None:
        return []
    if isinstance(kernel, str):
        names = [kernel]
    elif one:
        raise TypeError(f"kernel must be a str or None, not {type(kernel).__name__}")
    else:
        names = list(kernel)
        if not names:
            raise ValueError(f"kernel is an empty list; give None, or some of {', '.join(_setsort.kernels())}")
    unique = []
    for name in names:
        if not isinstance(name, str):
            raise TypeError(f"kernel names are str, not {type(name).__name__} ({name!r})")
        if name not in _setsort.kernels():
            raise ValueError(f"kernel must be one of {', '.join(_setsort.kernels())} (setsort.kernels()) or None, not {name!r}")
        if name not in unique:
            unique.append(name)
    return unique


def _range_triple(ks):
    """A range's first and last k and its step."""
    return ks[0], ks[-1], ks.step


def _k_of(k):
    """k as an int from 1 to the int32 range's end, as ksweep takes it."""
    if isinstance(k, (bool, np.bool_)):
        raise TypeError(f"ks must be integers, not bools ({k!r})")
    v = operator.index(k)
    if not 1 <= v <= _INT32_MAX:
        raise ValueError(f"each k must be from 1 to {_INT32_MAX}, not {v}")
    return v


def _ks(ks, n):
    """The ks of a sweep of n values, ascending and distinct: a range stops at n, as ksweep's do; a k below 1
    or past the int32 range is refused, and so are more ks than one sweep may visit, as ksweep refuses them."""
    if isinstance(ks, (str, bytes)):
        raise TypeError(f"ks must be integers, not {type(ks).__name__}")
    ranged = isinstance(ks, range) and ks.step > 0 and len(ks) > 1
    if ranged:
        _k_of(ks[0]), _k_of(ks[-1])
        count = len(ks)
    else:
        given = list(ks) if not isinstance(ks, np.ndarray) else ks.tolist()
        count = len(given)
    refusal = _setsort.k_count_refusal(count)
    if refusal is not None:
        raise ValueError(refusal)
    if ranged:
        chosen = _setsort.ks_of_range(_range_triple(ks), n)  # The rule ksweep's ranges follow.
    else:
        chosen = [_k_of(k) for k in given]
    chosen = sorted(set(chosen))
    if not chosen:
        raise ValueError("ks is empty; give at least one k")
    return chosen


_LIMITS = _setsort.limits


def _whole(value, what, least, most):
    """value as an int from least to most: any Python or NumPy integer (its own TypeError passes on), else a
    ValueError that names the argument and its range, before anything reaches the extension."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{what} must be an integer, not a bool")
    v = operator.index(value)
    if not least <= v <= most:
        raise ValueError(f"{what} must be from {least} to {most}, not {v}")
    return v


def _trials(trials, repeat):
    """trials, which share repeat's samples among them: at most repeat, as ksweep takes them; None for the
    default, or repeat when that is fewer."""
    if trials is None:
        return min(_setsort.default_trials, repeat)
    t = _whole(trials, "trials", 1, _LIMITS["max_repeat"])
    if t > repeat:
        raise ValueError(f"trials={t} takes at least as many samples: repeat={t} or more, not {repeat}")
    return t


def _percent(value, what, most=100):
    """value as a float from 0 to most (NaN and infinities refused)."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{what} must be a number from 0 to {most:g}, not {type(value).__name__}")
    v = float(value)
    if not 0.0 <= v <= most:
        raise ValueError(f"{what} must be a percentage from 0 to {most:g}, not {v}")
    return v


def _statistic(statistic):
    """statistic when it names what ranks the ks: 'median' or 'min'."""
    if not isinstance(statistic, str) or statistic not in ("median", "min"):
        raise ValueError(f"statistic must be 'median' or 'min', not {statistic!r}")
    return statistic
