"""The course platform package's own sentences: those its students read in
results.json, and those its instructor reads (on the terminal when the
package is built, in the platform's log when a submission is graded). They
are the grader's entries of the catalogues, as every other of its sentences.
"""

from __future__ import annotations

from grader.messages import t


def w(lang: str, key: str, **values: object) -> str:
    """The sentence KEY in LANG (the default language when LANG is unknown),
    with VALUES filled in."""
    return t(lang, key, **values)
