"""The sweeps: against ksweep's CSV, floats as ksweep sweeps them, the stable rule, the null's p, a range stopped at n,
the walk, Ctrl-C, each warning's category, the answers as plain values, the seed, the progress callable and line,
and samples given."""
import json
import math
import os
import re
import signal
import subprocess
import threading
import warnings

import numpy as np
import pytest

import setsort

from support import ksweep_csv, _samples, _VALUES, _KS, _GROUP, _model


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
    # What ran names the results everywhere: the answers, the columns, the provenance of both runs.
    assert list(from_python.kernels) == list(from_python.fits) == ["generic (float64)"]
    assert set(from_python["kernel"].tolist()) == {"generic (float64)"}
    assert from_python.fastest_kernel["kernel"] == "generic (float64)"
    assert from_python.fastest_kernel["fastest_k"] == from_python.kernels["generic (float64)"]["fastest_k"]
    assert from_python.provenance["kernels"] == from_file["provenance"]["kernels"] == ["generic (float64)"]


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
    assert "for the largest of 5 groups (a Šidák bound;" in s.answers


def test_a_sweep_stops_a_range_at_n_and_counts_a_kernel_once():
    values = np.arange(100, 0, -1, dtype=np.int32)
    s = setsort.sweep(values, range(1, 3001), repeat=1, kernel=["plain", "plain"])
    assert s["k"].tolist() == list(range(1, 101))
    assert set(s["kernel"].tolist()) == {"plain"}
    single = setsort.sweep(values, [3000], repeat=1, kernel="plain")
    assert single["k"].tolist() == [3000]  # A k given alone stands, as in ksweep.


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
        # The band holds the last group whole (k 63-124 sort alike at n = 2000); k 64 was the last timed.
        assert answers["fastest_edge"] == "last" and answers["band"][-1][1] == 124
        assert answers["band_timed"][-1][1] == 64 and answers["band_timed_text"].endswith("64")
        assert answers["band_text"].endswith("-124")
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


def test_the_band_is_every_k_of_its_groups_in_python_and_in_the_saved_run(tmp_path):
    # At n = 1000, k 32-61 sort alike, and so do k 63-124: one k of each timed.
    ks = [1, 2, 4, 8, 16, 32, 62, 63, 125, 250]
    values = np.random.default_rng(1).permutation(1000).astype(np.int32)
    result = setsort.sweep_samples(values, ks, _samples(ks, lambda k, t: 1e3 if k in (32, 63) else 2e3), kernel="plain")
    answers = result.kernels["plain"]
    assert answers["band"] == [(32, 61), (63, 124)] and answers["band_text"] == "32-61, 63-124"
    assert answers["band_timed"] == [(32, 32), (63, 63)] and answers["band_timed_text"] == "32, 63"
    result.to_json(tmp_path / "run.json")
    saved = json.loads((tmp_path / "run.json").read_text())["sweeps"][0]["kernels"][0]
    assert saved["band"] == [[32, 61], [63, 124]] and saved["band_timed"] == [[32, 32], [63, 63]]
    assert setsort.load(tmp_path / "run.json").kernels["plain"]["band"] == answers["band"]


def test_how_much_k_matters_against_merge_sort_the_slowest_and_a_reference():
    ks = [1, 2, 4, 8, 16, 32]
    times = {1: 1210.0, 2: 1500.0, 8: 1000.0}
    result = setsort.sweep_samples(np.random.default_rng(1).permutation(1000).astype(np.int32), ks,
                                   _samples(ks, lambda k, t: times.get(k, 1100.0), spread=0), reference=16)
    matters = result.kernels["plain"]["k_matters"]
    assert matters["merge_sort"]["times"] == pytest.approx(1.21) and matters["merge_sort"]["from_trials"] is True
    assert (matters["slowest"]["k_from"], matters["slowest"]["times"]) == (2, pytest.approx(1.5))
    assert matters["reference_k"] == 16 and matters["reference"]["times"] == pytest.approx(1.1)
    assert matters["text"] in result.answers
    saved = json.loads(result.to_json())["sweeps"][0]
    assert saved["reference_k"] == 16 and saved["kernels"][0]["k_matters"]["text"] == matters["text"]
    with pytest.raises(ValueError, match="the reference k 9 must be among the ks"):
        setsort.sweep_samples(np.arange(1000, dtype=np.int32), ks, _samples(ks, lambda k, t: 1e3), reference=9)
    with pytest.raises(ValueError, match="reference must be from 1"):
        setsort.sweep(np.arange(100, dtype=np.int32), [1, 2], reference=0)


@pytest.mark.parametrize("shuffles", [0, 5])
def test_too_few_shuffles_judge_nothing(shuffles):
    values = np.random.default_rng(2).integers(0, 6, 500).astype(np.int32)
    ks = [1, 4, 16]
    result = setsort.sweep_samples(values, ks, _samples(ks, lambda k, t: 1e6 * k), shuffles=shuffles)
    assert result.null["shuffles"] == shuffles
    assert result.null["z"] is None and result.null["p"] is None and result.null["far_from_random"] is False
    assert "not judged" in result.randomness
    assert all(math.isnan(z) for z in result["z_total"])
    assert all(math.isnan(e) for e in result["sd_total"]) == (shuffles == 0)
    assert "nan" not in result._repr_html_()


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


def test_samples_are_judged_by_the_kernels_own_cost_model_or_the_one_asked():
    ks = list(range(1, 65))
    times = _samples(ks, lambda k, t: 1e5 + 3e3 * abs(k - 32))
    own = setsort.sweep_samples(_VALUES, ks, times, kernel="avx512")
    assert own.fits["avx512"]["model"] == "registers"
    assert math.isnan(own.fits["avx512"]["ns_per_comparison"]) and not math.isnan(own.fits["avx512"]["ns_per_move"])
    counts = setsort.sweep_samples(_VALUES, ks, times, kernel="avx512", cost_model="counts")
    assert counts.fits["avx512"]["model"] == "counts"
    assert math.isnan(counts.fits["avx512"]["ns_per_move"]) and not math.isnan(counts.fits["avx512"]["ns_per_shift"])
    assert setsort.sweep_samples(_VALUES, ks, times, kernel="plain").fits["plain"]["model"] == "counts"
    with pytest.raises(ValueError, match="cost_model must be"):
        setsort.sweep_samples(_VALUES, ks, times, kernel="plain", cost_model="network")
