"""The files the package writes."""
import os


def _to_json(document, path):
    """document, written to path when given (by a temporary file renamed into place)."""
    if document is None:
        raise ValueError("this result has no saved run")
    if path is not None:
        temporary = f"{os.fspath(path)}.{os.getpid()}.tmp"
        with open(temporary, "w", encoding="utf-8") as out:
            out.write(document)
        os.replace(temporary, path)
    return document
