"""Best k against n, as ksweep --sizes gives it."""
import setsort

from support import ksweep_csv


def test_sizes_match_ksweep():
    sized = setsort.sizes(16, 256, 2, shape="few-distinct", distinct=5, seed=3, repeat=1, kernel="plain")
    rows = ksweep_csv(["--sizes", "16:256:2", "--shape", "few-distinct", "--distinct", "5", "--seed", "3", "--repeat",
                       "1", "--kernel", "plain"])
    for name in ["n", "least_work_k", "least_work_total"]:
        assert sized[name].tolist() == [int(r[name]) for r in rows], name
    # The exercise's (c): per n, the largest k no slower than merge sort alone, at least k = 1 itself.
    assert list(sized["break_even_k"]) and all(k >= 1 for k in sized["break_even_k"].tolist())
    assert "the exercise's (c) measured" in sized.answers
