"""Saved runs: what ksweep's run names, a file and its values in Python compared, a result saved and loaded, compare
beyond the noise, what load refuses and reads, to_json as ksweep writes (and from several threads), and the
machine's state."""
import hashlib
import json
import os
import stat
import subprocess
import threading
import warnings

import numpy as np
import pytest

import setsort

from support import _samples, _VALUES, _schema, _write, _a_run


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
    with pytest.raises(ValueError, match="other data") as shorter:  # Of other n too: anyway would not help.
        setsort.compare(old, setsort.sweep_samples(_VALUES[:-1], ks, _samples(ks, lambda k, t: 1e6)))
    assert "anyway=True" not in str(shorter.value)
    with pytest.raises(ValueError, match=r"other data .*; anyway=True compares them all the same$"):
        setsort.compare(old, setsort.sweep_samples(_VALUES[::-1].copy(), ks, _samples(ks, lambda k, t: 1e6)))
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


def test_a_saved_run_names_its_machines_state_and_compare_warns_when_it_differs():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        result = setsort.sweep([5, 2, 9, 1] * 50, range(1, 9), repeat=2, kernel="plain")
    machine = result.provenance["machine"]
    assert set(machine) == {"mhz_per_cpu", "max_mhz", "governor", "cpu_scaling_enabled", "caches", "load_avg",
                            "load_avg_end", "others_load", "cpus_shared", "library_build_type", "git_commit"}
    assert len(machine["load_avg"]) == 3 and len(machine["load_avg_end"]) == 3
    # Other work on the run's own CPUs, where it lasted a tick of their clock; else the load averages.
    assert machine["cpus_shared"] == (machine["others_load"] > 0.25 if machine["others_load"] is not None else
                                      max(machine["load_avg"][0], machine["load_avg_end"][0]) > result.provenance["cores"])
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
