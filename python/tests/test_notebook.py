"""What a notebook shows of a result, and its DataFrame."""
import html
import json
import sys
import warnings

import pytest

import setsort

from support import _samples, _VALUES


def test_a_notebook_shows_the_answers_and_the_chart():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        result = setsort.sweep_samples(_VALUES, range(1, 33), _samples(range(1, 33), lambda k, t: 1e6 + 1e4 * abs(k - 16)))
        sized = setsort.sizes(64, 256, repeat=1, kernel="plain")
    shown = result._repr_html_()
    fastest = f"fastest (plain, by the median): k = {result.kernels['plain']['fastest_k']} "
    assert result.answers.startswith("least work: k = ") and fastest in result.answers
    assert "least work: k = " in shown and fastest in shown
    assert html.escape(sized.answers) in sized._repr_html_() and sized.answers.startswith("least work: k = 4 from n = 64")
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
