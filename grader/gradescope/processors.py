"""How many processors this process really has: the ones it may run on (its
affinity), capped by the processor time its cgroup may take (a container's
CPU quota, as the platform sets it: half a processor shows all the host's
processors in the affinity, but gives the time of half of one).
"""

from __future__ import annotations

import os
from pathlib import Path


def _mounts(mountinfo: str) -> list[tuple[str, str, str, set[str]]]:
    """(root, mount point, file system type, super options) of each cgroup
    mount in MOUNTINFO (/proc/self/mountinfo's text)."""
    out = []
    for line in mountinfo.splitlines():
        head, sep, tail = line.partition(" - ")
        fields, rest = head.split(), tail.split()
        if sep and len(fields) >= 5 and len(rest) >= 3 and rest[0] in ("cgroup", "cgroup2"):
            out.append((fields[3], fields[4], rest[0], set(rest[2].split(","))))
    return out


def _quota_v2(folder: Path) -> float | None:
    try:
        words = (folder / "cpu.max").read_text().split()
    except OSError:
        return None
    if len(words) != 2 or words[0] == "max":
        return None
    return int(words[0]) / int(words[1])


def _quota_v1(folder: Path) -> float | None:
    try:
        quota = int((folder / "cpu.cfs_quota_us").read_text())
        period = int((folder / "cpu.cfs_period_us").read_text())
    except (OSError, ValueError):
        return None
    return quota / period if quota > 0 and period > 0 else None


def _folders(point: Path, mount_root: str, path: str) -> list[Path]:
    """The folders of cgroup PATH and of each of its ancestors that the mount
    at POINT (showing the hierarchy from MOUNT_ROOT) holds, deepest first."""
    try:
        rel = Path(path).relative_to(mount_root)
    except ValueError:   # a path the mount does not show: read it from the mount's top
        rel = Path(path.lstrip("/"))
    parts = rel.parts
    return [point.joinpath(*parts[:i]) for i in range(len(parts), -1, -1)]


def cgroup_quota(proc: Path = Path("/proc/self")) -> float | None:
    """The processors' worth of time that this process's cgroups let it take
    (the smallest quota on its way to the root, v2 or v1), or None when no
    quota is set or none can be read. PROC stands for /proc/self (tests)."""
    try:
        mountinfo = (proc / "mountinfo").read_text()
        cgroups = (proc / "cgroup").read_text()
    except OSError:
        return None
    paths: dict[str, str] = {}   # "" for v2, else each v1 controller
    for line in cgroups.splitlines():
        parts = line.split(":", 2)
        if len(parts) == 3:
            for name in (parts[1].split(",") if parts[1] else [""]):
                paths[name] = parts[2]
    found: list[float] = []
    for root, point, kind, options in _mounts(mountinfo):
        if kind == "cgroup2" and "" in paths:
            read, path = _quota_v2, paths[""]
        elif kind == "cgroup" and "cpu" in options and "cpu" in paths:
            read, path = _quota_v1, paths["cpu"]
        else:
            continue
        found += [q for q in (read(f) for f in _folders(Path(point), root, path)) if q is not None]
    return min(found) if found else None


def processors() -> float:
    """The processors this process has: its affinity's count, or its cgroups'
    quota when that is smaller (0.5 for half a processor's time)."""
    count = float(len(os.sched_getaffinity(0)))
    quota = cgroup_quota()
    return min(count, quota) if quota is not None else count


def shown(cpus: float) -> str:
    """CPUS as a person reads it: 2, 0.5."""
    return f"{cpus:g}"
