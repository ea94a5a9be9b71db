"""Grids of sweeps, in this process and on a local Dask cluster."""
import pickle
import warnings

import numpy as np
import pytest

import setsort

from support import _samples, _VALUES


def test_a_grid_in_this_process_pickles_and_keeps_the_machine():
    from setsort.grid import sweep_grid
    grid = sweep_grid(shapes=["random", "few-distinct"], sizes=[300, 600], seeds=[1, 2], ks=range(1, 17), repeat=2,
                      trials=1, kernel="plain")
    assert len(grid.cells) == 8 and len(grid.machines) == 1
    again = pickle.loads(pickle.dumps(grid.cells))
    assert again[0]["result"].kernels == grid.cells[0]["result"].kernels
    assert np.array_equal(again[3]["result"]["total"], grid.cells[3]["result"]["total"])
    answers = grid.answers()
    assert all(len(seeds) == 2 for seeds in answers.values())  # Two seeds per machine, shape, n and kernel.
    first = answers[(grid.machines[0], "random", 300, "plain")]
    assert [a["seed"] for a in first] == [1, 2]
    assert set(first[0]) == {"seed", "fastest_k", "fastest_ns", "band", "band_text", "band_timed", "trials", "trials_disagree",
                             "fastest_edge", "band_edge", "k_matters", "warnings"}
    assert first[0]["fastest_k"] == grid.cells[0]["result"].kernels["plain"]["fastest_k"]
    assert first[0]["band"] == grid.cells[0]["result"].kernels["plain"]["band"]
    records = grid.counts()
    assert len(records) == 8 * 16  # A record per cell and k.
    first = grid.cells[0]["result"]
    assert records[3] == {
        "shape": "random", "n": 300, "seed": 1, "k": 4, "group": int(first["group"][3]),
        "merge_comparisons": int(first["merge_comparisons"][3]), "insertion_shifts": int(first["insertion_shifts"][3]),
        "total": int(first["total"][3]), "insertion_comparisons": int(first["insertion_comparisons"][3]),
        "key_comparisons": int(first["key_comparisons"][3]),
        "best_merge_comparisons": int(first["best_merge_comparisons"][3]),
        "worst_merge_comparisons": int(first["worst_merge_comparisons"][3]),
        "best_insertion_shifts": int(first["best_insertion_shifts"][3]),
        "worst_insertion_shifts": int(first["worst_insertion_shifts"][3]), "bounds_for": "distinct values",
        "least_work_k": first.least_work_k, "least_work_k_every": first.least_work_k_every,
        "fewest_comparisons_k": first.fewest_comparisons_k, "fewest_comparisons_k_every": first.fewest_comparisons_k_every}
    assert {r["bounds_for"] for r in records if r["shape"] == "few-distinct"} == {"distinct values only"}
    shuffled = sweep_grid(values=np.arange(500), seeds=[3, 4], ks=[1, 8, 32], repeat=1, kernel="plain")
    assert [c["shape"] for c in shuffled.cells] == ["shuffle", "shuffle"]
    assert shuffled.cells[0]["result"]["total"].tolist() != shuffled.cells[1]["result"]["total"].tolist()


def test_a_grids_cells_warn_on_the_client_naming_the_cell():
    from setsort import grid as grid_module
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", setsort.SweepWarning)
        # Fastest on the last k swept: an edge, whatever the machine.
        result = setsort.sweep_samples(_VALUES, range(1, 9), _samples(range(1, 9), lambda k, t: 1e6 - 1e4 * k))
    cell = {"shape": "random", "n": len(_VALUES), "seed": 3, "machine": "here (a CPU)", "result": result}
    with pytest.warns(setsort.EdgeOfRangeWarning, match=f"random {len(_VALUES)}, seed 3, on here \\(a CPU\\): "):
        grid_module._warn_on_the_client([cell])
    edge, = [text for kind, text in grid_module.GridResult([cell]).answers()[("here (a CPU)", "random", len(_VALUES),
                                                                              "plain")][0]["warnings"]
             if kind == "edge"]
    assert "widen" in edge


def test_a_grid_on_a_local_cluster_counts_as_one_process_does():
    distributed = pytest.importorskip("distributed")  # In the fresh environment of .ci/run, from the package index.
    from setsort.grid import sweep_grid
    options = dict(shapes=["random", "nearly-sorted"], sizes=[400, 800], seeds=[1, 2], ks=range(1, 33), repeat=2,
                   trials=1, kernel="plain")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            spread = sweep_grid(client=client, **options)
    here = sweep_grid(**options)
    assert spread.counts() == here.counts()
    for there, mine in zip(spread.cells, here.cells):
        for name in ("merge_comparisons", "insertion_shifts", "insertion_comparisons"):
            assert np.array_equal(there["result"][name], mine["result"][name]), name
        assert there["result"].provenance["program"] == "setsort (Python)"
