"""Saved runs read back, and two runs compared beyond the noise of both."""
from __future__ import annotations

import json
import os
from typing import Any, Optional, Union

from . import _setsort
from ._files import _read_saved_run
from ._sizes import SizesResult
from ._arguments import _LIMITS, _percent
from ._sweeps import SweepResult, sweep_samples


class TimeGrewError(AssertionError):
    """Raised by ``compare(..., fail_above=P, strict=True)`` when a kernel's fastest time grew beyond the noise by
    more than P percent: a gate for a CI job. Its ``changes`` are the comparison's."""

    def __init__(self, message, changes):
        super().__init__(message)
        self.changes = changes


def load(path: Union[str, os.PathLike, dict]) -> Union[SweepResult, list[SweepResult], SizesResult]:
    """The saved run at path, as ``ksweep --json`` or ``to_json`` wrote it.

    load(path: str | os.PathLike | dict) -> SweepResult | list[SweepResult] | SizesResult

    Parameters
    ----------
    path : str, os.PathLike or dict
        The file of the saved run (a regular file, of at most 1 GiB), or the
        run as a dict. A file descriptor is no path: an int is refused.

    Returns
    -------
    SweepResult, list of SweepResult or SizesResult
        The sweep of a run of one set; a list, one per set, of a run of
        several; the rows of a size sweep. The answers are drawn again from
        the saved samples, by the settings saved beside them.

    Examples
    --------
    >>> import os, tempfile
    >>> r = sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4])
    >>> path = os.path.join(tempfile.mkdtemp(), "run.json")
    >>> _ = r.to_json(path)
    >>> load(path).kernels["plain"]["fastest_k"], load(path)["k"].tolist()
    (1, [1, 2, 3, 4])
    """
    document = json.dumps(path) if isinstance(path, dict) else _read_saved_run(path)
    run = _setsort.load(document)
    if run["sizes"] is not None:
        return SizesResult(run["sizes"], document)
    results = [SweepResult(sweep, document, at) for at, sweep in enumerate(run["sweeps"])]
    return results[0] if len(results) == 1 else results


def _document_of(run):
    """The JSON text of a result, of a dict, of a path to a saved run, or of the text itself."""
    if isinstance(run, (SweepResult, SizesResult)):
        return run.to_json()
    if isinstance(run, dict):
        return json.dumps(run)
    if isinstance(run, str) and run.lstrip("\ufeff \t\r\n").startswith("{"):
        return run
    return _read_saved_run(run)


def compare(old: Any, new: Any, *, anyway: bool = False, fail_above: Optional[float] = None,
            strict: bool = False) -> list[dict[str, Any]]:
    """Did the fastest k, its band or its time move between two runs, beyond the noise of both?

    compare(old, new, *, anyway: bool = False, fail_above: float | None = None, strict: bool = False) -> list[dict]

    Parameters
    ----------
    old, new : SweepResult, dict, str or os.PathLike
        Two runs: results, paths of saved runs, their JSON text, or the
        runs as dicts. A file descriptor is no path: an int is refused.
    anyway : bool, optional
        Compare runs of other data or other kernels too.
    fail_above : float, optional
        A percentage: each change then says ``failed``, True when the
        kernel's fastest time grew beyond the noise by more than it, as
        ``ksweep --compare OLD --fail-above P`` exits 1.
    strict : bool, optional
        With fail_above, raise TimeGrewError when a change failed.

    Returns
    -------
    list of dict
        Per set and kernel timed in both: set, kernel, old_k, new_k, k_moved
        (each run's fastest outside the other's band), old_ns, new_ns,
        ratio (new_ns / old_ns) and ratio_error (the 95% half-width of the
        ratio, from the spread between the trials of both runs, or with one
        trial between them from their samples' notches: trial_noise False),
        time_moved (the ratio further from 1 than that and than 1%),
        common_groups (the groups of k both runs timed), other_ks (the runs
        swept other ks: the fastest ks and times are then those among the
        common groups), failed (with fail_above) and text, as ksweep
        --compare says it.

    Raises
    ------
    ValueError
        When the runs cannot be compared, with the reason: other data or
        kernels (unless anyway), other sets, or size sweeps.
    TimeGrewError
        With strict and fail_above, when a kernel's fastest time grew by
        more than fail_above percent beyond the noise.

    Warns
    -----
    MachineDiffersWarning
        One per way the machines' states differed (a frequency or governor,
        other work sharing the CPUs, another build type), as ksweep warns.

    Examples
    --------
    >>> a = sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4, [[1040.0, 1050.0, 1030.0]] * 4])
    >>> b = sweep_samples([5, 2, 9, 1], range(1, 5), [[[2000.0, 2010.0, 1990.0]] * 4, [[1960.0, 1970.0, 1950.0]] * 4])
    >>> compare(a, b)[0]["text"]
    'plain: fastest k 1 -> 1, within the bands; its time 1.02 µs -> 1.98 µs, +94% (1.94 ± 0.19 times slower), beyond the noise'
    """
    limit = None if fail_above is None else _percent(fail_above, "fail_above", _LIMITS["max_fail_above_percent"])
    changes = _setsort.compare(_document_of(old), _document_of(new), bool(anyway), limit)
    failed = [c for c in changes if c.get("failed")]
    if strict and failed:
        raise TimeGrewError("; ".join(f"{c['kernel']}'s fastest time grew {100 * (c['new_ns'] / c['old_ns'] - 1):.0f}%, "
                                      f"beyond the noise and past fail_above {fail_above:g}%" for c in failed), changes)
    return changes
