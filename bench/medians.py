"""The median runs of a Google Benchmark JSON file, for the table scripts: each as (run name, milliseconds), in
the file's order."""
import json

_SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def median_runs(path):
    """[(run_name, ms)] of every median aggregate in path."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return [(run["run_name"], run["real_time"] * _SCALE[run["time_unit"]])
            for run in runs if run.get("aggregate_name") == "median"]
