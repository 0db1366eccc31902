"""The one way a grading stops before it begins: bad usage or input."""

from __future__ import annotations


class UsageError(Exception):
    """Bad usage or input: the run stops with status 2 and this message."""
