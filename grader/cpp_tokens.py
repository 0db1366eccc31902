"""C++ text as the copy finder reads it: its tokens, comments and layout aside,
and the code that every student is given or must write alike taken out.

This is no compiler's lexer: it needs only to cut the same text into the same
tokens whatever the layout, and to know a comment, a string and a character
from code, so that a copy with other comments and other spacing reads the same,
and a comment holding code reads as no code.
"""
from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Iterable, Sequence

# The code every routine shares, whoever wrote it: the header of the contract
# is included, and buscar is declared as the header declares it. A signature
# is found by its name in any spelling of its types (std::uint64_t or
# uint64_t, a[] or *a), so it is not a pattern of its own here.
CONTRACT_HEADER = "buscar.h"
CONTRACT_FUNCTION = "buscar"
# Runs of at least this many tokens that a routine shares with the course's
# starter code are the starter code's, not the routine's own: long enough
# that a single common line (`for (int i = 0; i < 8; ++i) {` is 14) is not
# taken out of honest work by chance, short enough to catch a record or a
# signature that the starter code gives.
BASE_RUN = 8

_TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<line_comment>//[^\n]*)
  | (?P<block_comment>/\*.*?(?:\*/|\Z))
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^\s()\\"]{0,16})\((?:.|\n)*?(?:\)(?P=delim)"|\Z))
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*(?:"|$))
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*(?:'|$))
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.'])*)
  | (?P<word>[^\W\d]\w*)
  | (?P<punct>::|->|.)
""", re.VERBOSE | re.DOTALL | re.MULTILINE)

# Words that cannot be part of a return type: a walk back from buscar's name
# over its return type stops at them.
_NOT_TYPE = {"return", "else", "case", "goto", "throw", "co_return", "sizeof", "new", "delete"}


@dataclass(frozen=True)
class Token:
    text: str
    start: int   # offset in the text, first character
    end: int     # offset just past the last character
    kind: str    # "word", "number", "string", "char", "raw" or "punct"


def tokens(text: str) -> list[Token]:
    """TEXT's tokens in order; comments and white space are none. Any text
    is cut (an unclosed comment or string runs to the end of its line or of
    the text), so that no student's file can stop the reading."""
    out, pos = [], 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        assert m is not None and m.end() > pos  # the last branch takes any character
        kind = m.lastgroup or "punct"
        if kind == "delim":  # the raw string's inner group: the whole match is the raw string
            kind = "raw"
        if kind not in ("space", "line_comment", "block_comment"):
            out.append(Token(m.group(0), m.start(), m.end(), kind))
        pos = m.end()
    return out


def _close(toks: Sequence[Token], i: int) -> int | None:
    """The index of the ')' that closes the '(' at I, or None."""
    depth = 0
    for j in range(i, len(toks)):
        if toks[j].text == "(":
            depth += 1
        elif toks[j].text == ")":
            depth -= 1
            if depth == 0:
                return j
    return None


def _type_start(toks: Sequence[Token], i: int) -> int:
    """The first token of the return type (and of any extern "C") before
    the name at I; I itself when there is none."""
    k = i
    while k > 0 and i - k < 10:
        prev = toks[k - 1]
        if prev.kind == "word" and prev.text not in _NOT_TYPE or prev.text in ("::", "*", "&") \
                or prev.kind == "string" and k >= 2 and toks[k - 2].text == "extern":
            k -= 1
        else:
            break
    return k


def contract_spans(toks: Sequence[Token]) -> set[int]:
    """The indices of the tokens that every routine writes alike: each
    `#include` of the contract's header, and each signature of buscar (its
    return type, name and parameters, in a definition or a declaration)."""
    out: set[int] = set()
    for i, tok in enumerate(toks):
        if tok.text == "#" and i + 2 < len(toks) and toks[i + 1].text == "include" \
                and toks[i + 2].kind == "string" and toks[i + 2].text.strip('"') == CONTRACT_HEADER:
            out.update(range(i, i + 3))
        if tok.text == CONTRACT_FUNCTION and i + 1 < len(toks) and toks[i + 1].text == "(":
            j = _close(toks, i + 1)
            if j is not None and j + 1 < len(toks) and toks[j + 1].text in ("{", ";", "noexcept", "throw"):
                out.update(range(_type_start(toks, i), j + 1))
    # An include written with angle brackets, <buscar.h>, is seven tokens.
    for i in range(len(toks) - 6):
        if toks[i].text == "#" and toks[i + 1].text == "include" and toks[i + 2].text == "<" \
                and "".join(t.text for t in toks[i + 3:i + 6]) == CONTRACT_HEADER and toks[i + 6].text == ">":
            out.update(range(i, i + 7))
    return out


def base_grams(base_texts: Iterable[str]) -> set[tuple[str, ...]]:
    """The BASE_RUN-token windows of the starter code BASE_TEXTS."""
    grams: set[tuple[str, ...]] = set()
    for text in base_texts:
        words = [t.text for t in tokens(text)]
        grams.update(tuple(words[i:i + BASE_RUN]) for i in range(len(words) - BASE_RUN + 1))
    return grams


def base_spans(toks: Sequence[Token], grams: set[tuple[str, ...]]) -> set[int]:
    """The indices of TOKS that lie in a run of BASE_RUN tokens or more that
    the starter code (GRAMS, from base_grams) holds as it is."""
    out: set[int] = set()
    words = [t.text for t in toks]
    for i in range(len(words) - BASE_RUN + 1):
        if tuple(words[i:i + BASE_RUN]) in grams:
            out.update(range(i, i + BASE_RUN))
    return out


def own_code(text: str, grams: set[tuple[str, ...]]) -> tuple[str, list[str]]:
    """TEXT with the code every routine shares (contract_spans) and the
    starter code (base_spans of GRAMS) blanked out, every line where it
    was, so that line numbers still point into TEXT; and the tokens left,
    comments and layout aside (what tells an exact copy)."""
    toks = tokens(text)
    gone = contract_spans(toks) | base_spans(toks, grams)
    chars = list(text)
    for i in gone:
        for k in range(toks[i].start, toks[i].end):
            if chars[k] != "\n":
                chars[k] = " "
    return "".join(chars), [t.text for i, t in enumerate(toks) if i not in gone]
