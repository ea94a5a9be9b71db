"""Sweeps of k: timed as ksweep times them, or of samples given, their answers and their warnings."""
from __future__ import annotations

import inspect
import json
import os
import sys
import warnings

import numpy as np
import numpy.typing as npt
from typing import Any, Callable, Optional, Sequence, Union

from . import _setsort
from ._arguments import _int32_values, _kernel_names, _ks, _LIMITS, _numbers, _statistic, _trials, _whole
from ._files import _to_json
from ._notebook import _Rows, _result_html


class SweepWarning(UserWarning):
    """A sweep's answer is less sure than it reads; its subclasses say why."""


class UnsteadyTimingWarning(SweepWarning):
    """Some ks' samples are too spread, or fall in two clusters, to rank by."""


class EdgeOfRangeWarning(SweepWarning):
    """The fastest k, its band or the fit's k lies on an end of the swept ks."""


class TrialsDisagreeWarning(SweepWarning):
    """Some trial's fastest group lies outside another trial's band."""


class FitDisagreesWarning(SweepWarning):
    """The cost fit's fastest k and its time disagree with the measurement."""


class RacedOutWarning(SweepWarning):
    """A group of k that left the race early came within the band's reach of the fastest after all."""


class MachineDiffersWarning(UserWarning):
    """Two runs compared were timed on machines in other states: a frequency or governor, other work sharing
    the CPUs, another build type; a time that moved may be the machine's doing."""


_WARNING_KINDS = {"unsteady": UnsteadyTimingWarning, "edge": EdgeOfRangeWarning, "trials": TrialsDisagreeWarning,
                  "race": RacedOutWarning, "fit": FitDisagreesWarning}


class SweepResult(_Rows):
    """The result of ``sweep``: a dict of equal-length arrays, one per column, and beside them

    kernels : dict of str to dict
        Per kernel, keyed by what ran ("avx512", or "generic (float64)" for
        values the generic sort sorts; ``fastest_kernel`` picks one for any type),
        its answers as plain values: fastest_k, fastest_ns, band
        (every k of the band's groups, which sort alike, as (first, last)
        spans: (49, 96) where a walk timed k 49) and band_text ("49-96"),
        band_timed and band_timed_text (the ks of the band that were timed;
        band_groups_text is band_text's older name), trials ((first k, last k),
        trials won) most first, trials_text, trials_disagree, shares (the
        bootstrap's share per group of k, keyed by (first k, last k)),
        fastest_edge, band_edge and fit_edge ('' inside the range, 'first' or
        'last'), unsteady (how many ks) and warnings ((kind, text) pairs).
    fits : dict of str to dict
        Per kernel, the cost fit: status ('fitted', 'too few groups',
        'singular', 'not physical' or 'disagrees'), reason, groups, model
        ('counts': ns_per_comparison, ns_per_shift and ns_per_leaf; or
        'registers', the vector kernels': ns_per_move, ns_per_leaf_step,
        ns_per_leaf, ns_per_scanned_value (NaN when no leaf is scanned),
        ns_per_scan_step (NaN unless three groups scan leaves) and
        ns_per_leaf_sorted (NaN when no leaf holds one value); the other
        model's costs NaN), r_squared, predicted_k
        (None unless fitted), and, as before, fastest_k and fastest_shares.
    null : dict
        The null as numbers: source ('exact' or 'shuffles'), shuffles, the
        largest deviation's z, p and k (None when every order sorts alike),
        p_resolution, far_from_random and far_from_random_sd; p_sweep, the
        p of the whole sweep over its groups (the shuffles' family-wise p
        when p_from_shuffles, from family_shuffles shuffles, family_stopped
        when they stopped early; else a Šidák bound) and groups.
    randomness : str
        The same as ksweep's sentence.
    least_work_k, fewest_comparisons_k : int
        The k of least total work and of fewest key comparisons among the ks.
    least_work_k_every, fewest_comparisons_k_every : int
        The same over every k from 1 to n, swept or not.
    trials : int
        The trials the rounds ran in.
    walk : dict
        How the ks were chosen: walked (no ks were given), turned (it
        stopped where the time turned; else it reached k = n), last_k (the
        largest k timed, None unless walked) and text (ksweep's line).
    answers : str
        The answers as ksweep's text output ends with them, a line each.

    ``to_frame()`` gives the rows as a pandas DataFrame; in a notebook the
    result shows its answers and its chart.
    """

    def __init__(self, result, document=None, position=0):
        super().__init__(result["columns"])
        self._document = document if document is not None else result.get("document")
        self._position = position  # Which of the saved run's sweeps this is.
        self.kernels = result["kernels"]
        self.fits = result["fits"]
        self.null = result["null"]
        self.randomness = result["randomness"]
        self.least_work_k = result["least_work_k"]
        self.least_work_k_every = result["least_work_k_every"]
        self.fewest_comparisons_k = result["fewest_comparisons_k"]
        self.fewest_comparisons_k_every = result["fewest_comparisons_k_every"]
        self.trials = result["trials"]
        self.walk = result["walk"]
        self.answers = result["answers"]

    def to_json(self, path: Optional[Union[str, os.PathLike]] = None) -> str:
        """The run as a saved run's JSON document (docs/saved-runs.md), written to path when given."""
        return _to_json(self._document, path)

    @property
    def fastest_kernel(self) -> dict[str, Any]:
        """The answers (as in kernels) of the kernel whose fastest k took the least time, or of the one kernel
        timed, with its name as "kernel": what ran ("avx512", "generic (float64)")."""
        name = min(self.kernels, key=lambda kernel: self.kernels[kernel]["fastest_ns"])
        return dict(self.kernels[name], kernel=name)

    @property
    def provenance(self) -> dict[str, Any]:
        """Where the run was made: program, version, compiler, CPU, date, call, seed and data."""
        return json.loads(self._document)["provenance"]


    def _repr_html_(self):
        """What a notebook shows: the answers as ksweep's text ends with them, and the chart ksweep draws of the
        counts and the time against k."""
        return _result_html("SweepResult", self.answers, _setsort.sweep_chart(self._document, self._position))

    def __repr__(self):
        rows = len(self["k"]) if "k" in self else 0
        ks = self["k"]
        fastest = ", ".join(f"{name} k = {answers['fastest_k']}" for name, answers in self.kernels.items())
        span = f"k {ks.min()}-{ks.max()}" if rows else "no k"
        return (f"<SweepResult n={int(self['n'][0]) if rows else 0}, {span}, {self.trials} trials, "
                f"least work k = {self.least_work_k}, fastest: {fastest}; {rows} rows>")


class _Progress:
    """What the module calls with every event, (round, rounds, k, seconds_left, shuffle, shuffles): the user's
    callable gets a sample's first four, and the null's shuffles as keywords when it takes them."""

    def __init__(self, callback):
        self._callback = callback
        try:
            parameters = list(inspect.signature(callback).parameters.values())
        except (TypeError, ValueError):  # Some built-in callables have no signature to read.
            parameters = []
        names = {p.name for p in parameters}
        self._null = any(p.kind == p.VAR_KEYWORD for p in parameters) or {"shuffle", "shuffles"} <= names

    def __call__(self, round_, rounds, k, seconds_left, shuffle, shuffles):
        if shuffles == 0:
            self._callback(round_, rounds, k, seconds_left)
        elif self._null:
            self._callback(round_, rounds, k, seconds_left, shuffle=shuffle, shuffles=shuffles)


def _progress_of(progress):
    """The callable that progress= names: None, a callable, or True for a line on standard error."""
    if progress is None or progress is False:
        return None
    if progress is True:
        return True  # The module writes the line, in ksweep's words.
    if callable(progress):
        return _Progress(progress)
    raise TypeError(f"progress must be None, True or a callable, not {type(progress).__name__}")


def sweep(values: npt.ArrayLike, ks: Optional[Union[range, Sequence[int], npt.NDArray[Any]]] = None, *,
          repeat: int = 15, trials: Optional[int] = None, kernel: Optional[Union[str, Sequence[str]]] = None, statistic: str = "median",
          shuffles: int = 200, seed: int = 1, progress: Union[None, bool, Callable[..., Any]] = None,
          stable: bool = False, jobs: Optional[int] = None, reference: Optional[int] = None) -> SweepResult:
    """Sort and time values at every k of ks, as ksweep does.

    sweep(values: array_like of int, ks: iterable of int | None = None, *, repeat: int = 15,
    trials: int | None = None, kernel: str | list[str] | None = None, statistic: str = "median",
    shuffles: int = 200, seed: int = 1, progress: bool | callable | None = None, stable: bool = False,
    jobs: int | None = None, reference: int | None = None) -> SweepResult

    Parameters
    ----------
    values : array_like of int
        The set, by the module's rule for values; at least one value.
    ks : iterable of int, optional
        The values of k: any iterable of Python or NumPy integers, an array
        included (each from 1 to 2**31 - 1; repeats count once). A ``range`` stops at
        n, as ksweep's ranges do, since every k from n on sorts alike. None
        (the default) walks the smallest k of every group of k from k = 1
        upward until the time has turned on every kernel, or to k = n, as
        ksweep does without --k; the result's ``walk`` says where and why it
        stopped.
    repeat : int, optional
        Timed rounds after the warm-ups, over every trial, each one sample per
        k and kernel.
    trials : int, optional
        Independent trials the rounds are shared among, each with fresh
        buffers and its own order of k and kernels: at most repeat (more is
        refused, as ksweep refuses it); by default 3, or repeat when fewer.
    kernel : str, list of str or None, optional
        The kernel, or kernels timed side by side in the same rounds
        (repeats count once).
    statistic : {'median', 'min'}, optional
        What ranks the ks and draws each kernel's band.
    shuffles : int, optional
        Shuffles of a set whose values repeat, for the counts to expect of a
        random order of its values (distinct values get the exact ones).
    seed : int, optional
        Of the shuffles, the bootstrap's resamples and the trials' orders.
    progress : bool or callable, optional
        True for a progress line on standard error, or a callable given
        (round, rounds, k, seconds_left) before every sample (round 0 is a
        warm-up); one that takes the keywords shuffle and shuffles (or
        **kwargs) is also given (0, 0, 0, seconds_left, shuffle=done,
        shuffles=most) after each block of the null's shuffles.
    stable : bool, optional
        Time the stable sort (ties from the left run) and count by its rule:
        the counts and the null are those of the values' stable ranks
        (distinct, so the null is exact).
    jobs : int, optional
        Threads the null's shuffles are counted on (the same null on any
        number); by default the CPUs this process may run on.
    reference : int, optional
        A k of your own (one a product ships, say) that each kernel's
        fastest is compared with, as ksweep's --reference: swept besides ks
        and timed in every trial; each kernel's ``k_matters`` says how many
        times as fast the fastest ran.

    Returns
    -------
    SweepResult
        A dict of arrays, one per column of ksweep's CSV (``columns()["sweep"]``),
        one row per k and kernel, and group, fit_ns (the cost fit's time, NaN
        where there is none) and fastest (true at each kernel's fastest k);
        with each kernel's answers, the cost fits and the null beside them
        (see ``SweepResult``). ``pandas.DataFrame(sweep(...))`` takes it as
        it is.

    Warns
    -----
    UnsteadyTimingWarning, EdgeOfRangeWarning, TrialsDisagreeWarning, RacedOutWarning, FitDisagreesWarning
        One per kernel and kind, as ksweep's text and warnings say them; all
        are SweepWarning, which ``warnings.simplefilter`` can silence at once.

    Notes
    -----
    Ctrl-C ends a sweep between two of its steps with KeyboardInterrupt.

    Examples
    --------
    >>> s = sweep([5, 2, 9, 1], range(1, 10), repeat=1, kernel="plain")
    >>> s["k"].tolist(), s["total"].tolist()    # the range stops at n = 4
    ([1, 2, 3, 4], [5, 5, 5, 4])
    >>> s["insertion_comparisons"].tolist(), s["key_comparisons"].tolist()
    ([0, 2, 2, 5], [5, 5, 5, 5])
    >>> str(s["null"][0]), s.least_work_k, s.null["source"]
    ('exact', 4, 'exact')
    """
    names = _kernel_names(kernel, one=False)
    data = _numbers(values, "sweep's values")
    if data.size == 0:
        raise ValueError("sweep needs at least one value")
    chosen = [] if ks is None else _ks(ks, data.size)
    _statistic(statistic)
    rounds = _whole(repeat, "repeat", 1, _LIMITS["max_repeat"])
    threads = 0 if jobs is None else _whole(jobs, "jobs", 1, _LIMITS["max_jobs"])
    own = None if reference is None else _whole(reference, "reference", 1, 2**31 - 1)
    call = _call("sweep", data, ks=chosen or None, repeat=rounds, trials=trials, kernel=kernel, statistic=statistic,
                 shuffles=shuffles, seed=seed, **({"stable": True} if stable else {}),
                 **({"reference": own} if own is not None else {}))
    common = (_whole(shuffles, "shuffles", 0, _LIMITS["max_shuffles"]), _trials(trials, rounds),
              _whole(seed, "seed", 0, 2**32 - 1), _progress_of(progress), call)
    if data.dtype == np.int32:
        result = SweepResult(_setsort.sweep(data, chosen, rounds, names, statistic, *common, bool(stable), threads, own))
    else:
        if names:
            raise ValueError(f"a kernel sorts int32 values; these are {data.dtype}, which the generic sort sorts "
                             "(kernel=None)")
        result = SweepResult(_setsort.sweep_typed(data, chosen, rounds, statistic, *common, bool(stable), threads, own))
    if progress is True:
        sys.stderr.write("\r\x1b[K")
    _warn(result, stacklevel=3)
    return result


def _call(name, data, **arguments):
    """The call as a saved run records it: "setsort.sweep(<2000 int32 values>, ks=[1, ..., 64], repeat=15, ...)"."""
    shown = []
    for key, value in arguments.items():
        if key == "ks" and value is not None:
            value = list(value)
            value = f"[{value[0]}, ..., {value[-1]}]" if len(value) > 3 else repr(value)
            shown.append(f"ks={value}")
        else:
            shown.append(f"{key}={value!r}")
    what = f"<{data.size} {data.dtype} values>, " if data is not None else ""
    return f"setsort.{name}({what}{', '.join(shown)})"


def _warn(result, stacklevel):
    """Raises each kernel's warnings of result as the warning of its kind."""
    for answers in result.kernels.values():
        for kind, text in answers["warnings"]:
            warnings.warn(text, _WARNING_KINDS[kind], stacklevel=stacklevel)


_KERNEL_LABELS = ("avx512", "avx2", "plain", "literal")


def sweep_samples(values: npt.ArrayLike, ks: Union[range, Sequence[int], npt.NDArray[Any]], samples: Any, *,
                  kernel: Union[str, Sequence[str]] = "plain", statistic: str = "median", shuffles: int = 200,
                  seed: int = 1, reference: Optional[int] = None, cost_model: Optional[str] = None) -> SweepResult:
    """What a sweep says of timed samples given instead of taken, as ``sweep`` would say it.

    sweep_samples(values: array_like of int, ks: iterable of int, samples: array_like of float, *,
    kernel: str | list[str] = "plain", statistic: str = "median", shuffles: int = 200, seed: int = 1,
    reference: int | None = None, cost_model: str | None = None) -> SweepResult

    Parameters
    ----------
    values : array_like of int
        The set the samples timed, by the module's rule for values.
    ks : iterable of int
        The ks the samples timed, as for ``sweep``.
    samples : array_like of float
        Nanoseconds per sort, shaped (trials, len(ks), rounds) for one kernel
        or (kernels, trials, len(ks), rounds) for several: kept from an
        earlier run, from another machine, or made up. A NaN is no sample
        (a group that left the race takes none in later trials); each group
        needs a sample in some trial, and each trial one sample.
    kernel : str or list of str, optional
        The kernel, or kernels, that took the samples: any of avx512, avx2,
        plain and literal, whether or not this CPU runs it.
    statistic, shuffles, seed
        As for ``sweep``.
    reference : int, optional
        As for ``sweep``: one of ks.
    cost_model : str, optional
        The counts every kernel's cost fit prices: 'counts' (merge
        comparisons, shifts, leaves) or 'registers' (values moved, leaf
        register steps, leaves); by default each kernel's own (registers for
        avx512 and avx2), so that one set of samples can be judged by both.

    Returns
    -------
    SweepResult
        As ``sweep`` returns it, with the same warnings.

    Examples
    --------
    >>> flat = [[[1000.0, 1010.0, 990.0]] * 4]   # one trial, four ks, three rounds
    >>> r = sweep_samples([5, 2, 9, 1], range(1, 5), flat)
    >>> r.kernels["plain"]["fastest_k"], r.trials
    (1, 1)
    """
    names = [kernel] if isinstance(kernel, str) else list(kernel)
    for name in names:
        if name not in _KERNEL_LABELS:
            raise ValueError(f"kernel names are {', '.join(_KERNEL_LABELS)}, not {name!r}")
    data = _int32_values(values, "sweep_samples's values")
    if data.size == 0:
        raise ValueError("sweep_samples needs at least one value")
    chosen = _ks(ks, data.size)
    times = np.asarray(samples, dtype=np.float64)
    if times.ndim == 3:
        times = times[np.newaxis]
    if times.ndim != 4 or times.shape[0] != len(names) or times.shape[2] != len(chosen):
        raise ValueError(f"samples must be shaped (trials, {len(chosen)}, rounds) for one kernel or "
                         f"({len(names)}, trials, {len(chosen)}, rounds), not {np.shape(samples)}")
    _statistic(statistic)
    if cost_model not in (None, "counts", "registers"):
        raise ValueError(f"cost_model must be 'counts', 'registers' or None, not {cost_model!r}")
    own = None if reference is None else _whole(reference, "reference", 1, 2**31 - 1)
    asked = {**({"reference": own} if own is not None else {}), **({"cost_model": cost_model} if cost_model else {})}
    call = _call("sweep_samples", data, ks=chosen, samples=f"<{times.size} samples>", kernel=kernel,
                 statistic=statistic, shuffles=shuffles, seed=seed, **asked)
    # A NaN is no sample: a group that left the race takes none in the trials after.
    kept = [[[[v for v in row if v == v] for row in trial] for trial in kernel_times] for kernel_times in times.tolist()]
    result = SweepResult(_setsort.sweep_samples(data, chosen, names, statistic,
                                                _whole(shuffles, "shuffles", 0, _LIMITS["max_shuffles"]),
                                                _whole(seed, "seed", 0, 2**32 - 1), kept, call, own, cost_model))
    _warn(result, stacklevel=3)
    return result


def columns() -> dict[str, list[str]]:
    """The column names of a sweep's, a size sweep's, a split tree's and exact counts' rows, as ksweep's CSV
    gives them.

    columns() -> dict[str, list[str]]

    Parameters
    ----------
    None

    Returns
    -------
    dict of str to list of str
        The names under 'sweep', 'sizes', 'levels' and 'counts', in the CSV's order.

    Examples
    --------
    >>> columns()["levels"][-3:]
    ['merge_comparisons', 'insertion_shifts', 'insertion_comparisons']
    """
    return {name: list(names) for name, names in _setsort.columns.items()}
