"""The package's one rule for the values and arguments every function takes, checked before anything
reaches the extension."""
import operator

import numpy as np

from . import _setsort


_INT32_MIN = -2**31


_INT32_MAX = 2**31 - 1


_RANGE = "-2147483648..2147483647"


def _int32_values(values, what):
    """values as a new one-dimensional int32 array, by the module's one rule."""
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{what} must be integers, not {type(values).__name__}; "
                        "convert text with int(), or split it first")
    array = values if isinstance(values, np.ndarray) else np.asarray(values)
    kind = array.dtype.kind
    if kind in "fc" and not isinstance(values, np.ndarray):
        # NumPy makes floats of ints it cannot hold in one integer type (an
        # int64 beside a uint64): each element is judged on its own.
        array = np.asarray(values, dtype=object)
        kind = "O"
    if array.size == 0:
        return np.zeros(0, dtype=np.int32)
    if kind == "b":
        raise TypeError(f"{what} must be integers, not bools; if 0 and 1 are meant, convert with "
                        "np.asarray(values, dtype=np.int32)")
    if kind in "fc":
        raise TypeError(f"{what} must be integers, not {array.dtype} (NaN included); round them first, "
                        "for example np.rint(a).astype(np.int32), after checking for NaN")
    if kind == "O":
        return _int32_objects(array.ravel(), what)
    if kind not in "iu":
        raise TypeError(f"{what} must be integers, not dtype {array.dtype}; convert with int() or "
                        "a.astype(np.int32)")
    flat = array.ravel()
    outside = np.flatnonzero((flat < _INT32_MIN) | (flat > _INT32_MAX)) if kind == "i" else np.flatnonzero(flat > _INT32_MAX)
    if outside.size:
        at = int(outside[0])
        raise ValueError(f"{what}: the value {int(flat[at])} at index {at} lies outside the int32 range {_RANGE}")
    return flat.astype(np.int32)


def _int32_objects(flat, what):
    """The objects of flat as int32 values: each an integer by operator.index (its own errors pass on), not a
    bool; every type is judged before any range."""
    ints = []
    for at, value in enumerate(flat):
        if isinstance(value, (bool, np.bool_)):
            raise TypeError(f"{what} must be integers, not bools (at index {at})")
        try:
            ints.append(operator.index(value))
        except TypeError:
            raise TypeError(f"{what} must be integers; the value {value!r} at index {at} is a "
                            f"{type(value).__name__} (round or convert it with int())") from None
    for at, v in enumerate(ints):
        if not _INT32_MIN <= v <= _INT32_MAX:
            raise ValueError(f"{what}: the value {v} at index {at} lies outside the int32 range {_RANGE}")
    return np.array(ints, dtype=np.int32)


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


def _ks(ks, n):
    """The ks of a sweep of n values, ascending and distinct: a range stops at n, as ksweep's do; a k below 1
    or past the int32 range is refused, as ksweep refuses it."""
    if isinstance(ks, (str, bytes)):
        raise TypeError(f"ks must be integers, not {type(ks).__name__}")
    given = list(ks) if not isinstance(ks, np.ndarray) else ks.tolist()
    for k in given:
        if isinstance(k, (bool, np.bool_)):
            raise TypeError(f"ks must be integers, not bools ({k!r})")
        v = operator.index(k)
        if not 1 <= v <= _INT32_MAX:
            raise ValueError(f"each k must be from 1 to {_INT32_MAX}, not {v}")
    if isinstance(ks, range) and ks.step > 0 and len(ks) > 1:
        chosen = _setsort.ks_of_range(_range_triple(ks), n)  # The rule ksweep's ranges follow.
    else:
        chosen = [operator.index(k) for k in given]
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
