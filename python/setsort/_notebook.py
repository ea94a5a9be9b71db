"""What a notebook shows of a result: its text and its chart, and its rows as a pandas DataFrame."""
import html
import io


class _Rows(dict):
    """A result's columns: a dict of equal-length arrays, a row per element, with ``to_frame()``."""

    def to_frame(self):
        """The rows as a pandas DataFrame (pandas is imported only here; without it, an ImportError that names
        it)."""
        return _frame(self)


def _frame(columns):
    """columns (a dict of equal-length arrays) as a pandas DataFrame, or an ImportError that names the package."""
    try:
        import pandas
    except ImportError:
        raise ImportError("to_frame() needs pandas, which is not installed: pip install pandas") from None
    return pandas.DataFrame({name: columns[name] for name in columns})


def _result_html(kind, text, chart):
    """A result as a notebook shows it: its text, then its chart (SVG) or a line that says why there is none."""
    shown = chart if chart is not None else ("<p><i>The chart needs matplotlib, which is not installed "
                                             "(pip install matplotlib).</i></p>")
    return f'<div class="setsort-{kind}"><pre>{html.escape(text)}</pre>{shown}</div>'


def _new_figure(width, height):
    """A matplotlib figure of its own (pyplot's state and backend stay as they are), or None without
    matplotlib."""
    try:
        from matplotlib.figure import Figure
    except ImportError:
        return None
    return Figure(figsize=(width, height))


def _svg_of(figure):
    """figure as inline SVG text."""
    out = io.StringIO()
    figure.savefig(out, format="svg", bbox_inches="tight")
    text = out.getvalue()
    return text[text.index("<svg"):]
