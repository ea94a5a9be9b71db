"""What the package's tests share: the worked table, setsorter's records, ksweep's CSV, made-up samples of a
sweep and the model they follow, the saved-run schema, and a saved run to edit."""
import csv
import io
import json
import math
import os
import subprocess
import warnings

import numpy as np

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


def records(report):
    """(k, merge comparisons, insertion shifts, values) of every record."""
    out = []
    for record in report.split("Set [")[1:]:
        lines = record.split("\n")
        out.append((int(lines[4].split()[-1]), int(lines[1].split()[-1]), int(lines[2].split()[-1]),
                    [int(v) for v in lines[5].split()[1:]]))
    return out


def ksweep_csv(args, values=None):
    text = None if values is None else "1\n" + " ".join(map(str, values)) + "\n"
    result = subprocess.run([os.environ["KSWEEP_BIN"], "--csv"] + args, input=text, capture_output=True, text=True,
                            check=True)
    return list(csv.DictReader(io.StringIO(result.stdout)))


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


def _schema():
    import jsonschema  # Debian's python3-jsonschema, or the package index's in the fresh environment.
    with open(os.path.join(os.environ["SETSORT_SOURCE_DIR"], "docs", "sweep.schema.json")) as schema:
        return jsonschema, json.load(schema)


def _write(path, document):
    path.write_text(json.dumps(document))
    return path


def _a_run():
    """The JSON of a small run of made-up samples."""
    return setsort.sweep_samples([5, 2, 9, 1], range(1, 5), [[[1000.0, 1010.0, 990.0]] * 4]).to_json()
