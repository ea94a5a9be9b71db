"""The files the package reads and writes, as ksweep reads and writes them: a saved run is written whole or not
at all, through a temporary file of a name of its own in the target's folder, and read only from a regular file
of at most the size any saved run has."""
import os
import stat
import tempfile

from . import _setsort


def _path_of(path, what):
    """path as a str or bytes path: a str or an os.PathLike, never an int (a file descriptor is not a path)."""
    if isinstance(path, (bool, int)) or not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"{what} must be a path (str or os.PathLike), not {type(path).__name__}")
    return os.fspath(path)


def _target_of(path):
    """Where writing path lands: the end of its symlinks (their target is written, the links stay)."""
    return os.path.realpath(path)


def _write_whole(path, text):
    """Writes text to path whole or not at all: into a temporary file of a unique name beside the target, renamed
    over it. A FIFO, a device or a folder at path is refused with ValueError naming it; a symlink's target is
    written; an existing file's mode is kept; the temporary is removed on any failure."""
    target = _target_of(_path_of(path, "path"))
    try:
        mode = os.stat(target).st_mode
    except FileNotFoundError:
        mode = None
    if mode is not None and not stat.S_ISREG(mode):
        kind = "a folder" if stat.S_ISDIR(mode) else "not a regular file (a FIFO, socket or device)"
        raise ValueError(f"cannot write {os.fsdecode(path)}: {kind}")
    folder, name = os.path.split(target)
    descriptor, temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=".tmp", dir=folder or ".")
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temporary, stat.S_IMODE(mode) if mode is not None else 0o666 & ~_umask())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def _umask():
    """The process's umask: from /proc, where Linux shows it, so that no other thread sees it changed; else set
    and put back at once, the only way os has to ask."""
    try:
        with open("/proc/self/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("Umask:"):
                    return int(line.split()[1], 8)
    except (OSError, ValueError):
        pass
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def _to_json(document, path):
    """document, written to path when given (whole or not at all)."""
    if document is None:
        raise ValueError("this result has no saved run")
    if path is not None:
        _write_whole(path, document)
    return document


def _read_saved_run(path):
    """The text of the saved run at path: a regular file of at most the size any saved run has, refused with
    ValueError naming it otherwise, before its bytes are read."""
    name = _path_of(path, "path")
    limit = _setsort.limits["max_saved_run_bytes"]
    with open(name, "rb") as saved:
        info = os.fstat(saved.fileno())
        if not stat.S_ISREG(info.st_mode):
            raise ValueError(f"cannot read the saved run {os.fsdecode(name)}: not a regular file")
        if info.st_size > limit:
            raise ValueError(f"cannot read the saved run {os.fsdecode(name)}: larger than a saved run may be "
                             f"({limit} bytes)")
        data = saved.read(limit + 1)
    if len(data) > limit:
        raise ValueError(f"cannot read the saved run {os.fsdecode(name)}: larger than a saved run may be "
                         f"({limit} bytes)")
    return data.decode("utf-8")
