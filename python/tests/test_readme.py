"""The README's Python example runs as written and prints what its comments say, where the answer is the same on
every run: the counts and the seeded null (a comment starting "e.g." shows a run's times, which vary)."""
import contextlib
import io
import os
import re
import warnings

import setsort


def _readme_python():
    """The README's one Python block."""
    with open(os.path.join(os.environ["SETSORT_SOURCE_DIR"], "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert len(blocks) == 1, len(blocks)
    return blocks[0]


def test_the_readmes_python_prints_what_its_comments_say(tmp_path, monkeypatch):
    code = _readme_python()
    expected = [line.split("#", 1)[1].strip() for line in code.splitlines() if line.startswith("print(")]
    monkeypatch.chdir(tmp_path)
    (tmp_path / "build").mkdir()
    printed = io.StringIO()
    with warnings.catch_warnings(), contextlib.redirect_stdout(printed):
        warnings.simplefilter("ignore", setsort.SweepWarning)
        exec(compile(code, "README.md", "exec"), {})
    lines = printed.getvalue().splitlines()
    assert len(lines) == len(expected)
    for line, comment in zip(lines, expected):
        if comment.startswith("e.g."):
            continue
        # "6 1.38... 0.190...": each word the printed one, or its start where it ends in "...".
        words, shown = line.split(), comment.split()
        assert len(words) == len(shown), (line, comment)
        for word, want in zip(words, shown):
            assert word.startswith(want[:-3]) if want.endswith("...") else word == want, (line, comment)
    assert (tmp_path / "build" / "ages-python.json").exists()
