"""Saved runs read back by setsort.load, against what was kept of them beside each run in tests/fixtures/runs/
(NAME.json and NAME.python): the answers, the columns and the numbers the package gives, every byte of them.
SETSORT_UPDATE_RENDERED=1 writes them afresh instead of comparing (then read the diff)."""
import json
import os
import pathlib

import numpy as np
import pytest

import setsort

FIXTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "runs"


def _plain(value):
    """value with its arrays as lists and its tuple keys as text, so that json writes it the same every time."""
    if isinstance(value, np.ndarray):
        return [_plain(v) for v in value.tolist()]
    if isinstance(value, dict):
        return {str(k) if isinstance(k, tuple) else k: _plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    if isinstance(value, float) and value != value:
        return "nan"
    return value


def _shown(result):
    """What the package gives of a loaded result, as plain values."""
    if isinstance(result, list):
        return [_shown(r) for r in result]
    if isinstance(result, setsort.SizesResult):
        return {"columns": _plain(dict(result)), "repr": repr(result)}
    fields = ("kernels", "fits", "null", "randomness", "least_work_k", "least_work_k_every", "fewest_comparisons_k",
              "fewest_comparisons_k_every", "trials", "walk", "answers")
    shown = {name: _plain(getattr(result, name)) for name in fields}
    shown["columns"] = _plain(dict(result))
    shown["repr"] = repr(result)
    return shown


@pytest.mark.parametrize("run", sorted(p.name for p in FIXTURES.glob("*.json")))
def test_a_saved_run_loads_as_its_rendering_keeps_it(run):
    rendered = json.dumps(_shown(setsort.load(FIXTURES / run)), indent=1, sort_keys=True) + "\n"
    kept = FIXTURES / run.replace(".json", ".python")
    if os.environ.get("SETSORT_UPDATE_RENDERED"):
        kept.write_text(rendered, encoding="utf-8")
        return
    assert kept.exists(), f"{kept} (make it with SETSORT_UPDATE_RENDERED=1)"
    assert kept.read_text(encoding="utf-8") == rendered, f"{kept} differs from what the run loads as now"
