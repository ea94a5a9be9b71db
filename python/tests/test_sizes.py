"""Best k against n, as ksweep --sizes gives it."""
import setsort

from support import ksweep_csv


def test_sizes_match_ksweep():
    sized = setsort.sizes(16, 256, 2, shape="few-distinct", distinct=5, seed=3, repeat=1, kernel="plain")
    rows = ksweep_csv(["--sizes", "16:256:2", "--shape", "few-distinct", "--distinct", "5", "--seed", "3", "--repeat",
                       "1", "--kernel", "plain"])
    for name in ["n", "least_work_k", "least_work_total"]:
        assert sized[name].tolist() == [int(r[name]) for r in rows], name
