"""HTML in which every value is escaped unless it is marked safe: the one
place where the grader's pages (grader/pages.py, grader/similarity_report.py)
put a value into HTML.

A page is made of pieces of Markup, text that is HTML already:
  * html(TEMPLATE, *values): TEMPLATE is the page's own HTML, with a field
    ({}, {:.1f}, ... as str.format's) for each value; each value is escaped
    (escape()) unless it is Markup itself;
  * join(pieces, sep): the pieces one after the other, each escaped unless
    it is Markup;
  * Markup(TEXT) for HTML that the code writes out in full (a style sheet, a
    script, a tag with no value in it): what marks a text safe, never to be
    given a value from outside.
A Markup added to a text gives Markup, the text escaped. So a student's name
or a sentence of the judge's, whatever it holds, reaches a page as text.
"""

from __future__ import annotations

import html as _html
import string
from typing import Any, Iterable

from grader.results import clean


class Markup(str):
    """Text that is HTML already: put into a page as it is."""

    __slots__ = ()

    def __add__(self, other: str) -> Markup:
        return Markup(str.__add__(self, escape(other)))

    def __radd__(self, other: str) -> Markup:
        return Markup(str.__add__(escape(other), self))


def escape(value: object) -> Markup:
    """VALUE as HTML text: Markup as it is; anything else as str() gives it,
    with what UTF-8 and XML cannot hold replaced (results.clean) and &, <, >
    and both quotes escaped, so that it is safe in an element and in a quoted
    attribute alike."""
    if isinstance(value, Markup):
        return value
    return Markup(_html.escape(clean(str(value)), quote=True))


class _Filler(string.Formatter):
    """str.format, each field's value formatted as the text after its colon
    asks ("{0:.1f}") and then escaped unless it is Markup."""

    def format_field(self, value: Any, how: str) -> str:
        if isinstance(value, Markup):
            return Markup(format(str(value), how))
        return escape(format(value, how))


_FILLER = _Filler()


def html(template: str, /, *values: object) -> Markup:
    """TEMPLATE, the code's own HTML, with its fields filled by VALUES, each
    escaped unless it is Markup."""
    return Markup(_FILLER.vformat(template, values, {}))


def join(pieces: Iterable[object], sep: str = "") -> Markup:
    """PIECES one after the other, SEP (the code's own) between them, each
    escaped unless it is Markup."""
    return Markup(sep.join(escape(p) for p in pieces))
