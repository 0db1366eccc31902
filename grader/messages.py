"""The grader's own sentences, in each language it speaks: every one is an
entry of the project's catalogues (po/buscar.pot, po/<code>.po) whose
msgctxt is "grader." and its key. Sentences addressed to students are plain
and short; the judge's and build_routine.py's sentences come from those
programs, not from here.
"""

from __future__ import annotations

from judge.routine_build import catalogue

DEFAULT_LANG = catalogue.DEFAULT_LANG
# The languages of the catalogues found when the grader starts.
LANGS = catalogue.languages()
DOMAIN = "grader."
lang_from_environment = catalogue.lang_from_environment


def t(lang: str, key: str, **fields: object) -> str:
    """The sentence KEY in LANG (English where LANG's catalogue lacks it; the
    default language for a language without one), with FIELDS filled in. A
    missing key is a programming error and raises."""
    return catalogue.say(DOMAIN + key, lang, **fields)


def tn(lang: str, key: str, n: int, **fields: object) -> str:
    """The plural sentence KEY in LANG for the count N, with FIELDS filled in."""
    return catalogue.say_n(DOMAIN + key, lang, n, **fields)


def has(key: str) -> bool:
    """Whether the grader has a sentence KEY."""
    return DOMAIN + key in catalogue.entries(DOMAIN)


def keys() -> dict[str, catalogue.Entry]:
    """The grader's sentences as the template holds them, by key."""
    return {c[len(DOMAIN):]: e for c, e in catalogue.entries(DOMAIN).items()}
