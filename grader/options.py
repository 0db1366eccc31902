"""The grader's command line, parsed in the grading language: argparse's own
usage line, headings and complaints come from the grader's catalogue too. Values that the
judge takes as well (the seed) are only read here; they are held to the
judge's own rules once its table is known (grader/inputs.py).
"""

from __future__ import annotations

import argparse
import contextlib
import os
from pathlib import Path
from typing import Iterator, Sequence

from grader.gradescope.words import w
from grader.messages import lang_from_environment, t
from grader.similarity import DEFAULT_THRESHOLD
from judge.routine_build import catalogue


def lang_of(argv: Sequence[str]) -> str:
    """The --lang that ARGV asks for, read before parsing so that the parser's
    own messages speak it; the locale's when it is missing or unknown."""
    for i, arg in enumerate(argv):
        value = argv[i + 1] if arg == "--lang" and i + 1 < len(argv) else \
            arg[len("--lang="):] if arg.startswith("--lang=") else None
        if value is not None and catalogue.known(value):
            return value
    return lang_from_environment(os.environ)


# argparse's own words are entries of the grader's catalogue too: the entry of
# each is named by this prefix and argparse's own text (its msgid).
ARGPARSE = "grader.argparse."


@contextlib.contextmanager
def _argparse_speaks(lang: str) -> Iterator[None]:
    """argparse's own words in LANG while the block runs: argparse looks up
    each of its texts through the gettext and ngettext of its module, which
    the block points at the project's catalogue."""
    saved = argparse._, argparse.ngettext   # type: ignore[attr-defined]
    argparse._, argparse.ngettext = catalogue.by_msgid(ARGPARSE, lang)  # type: ignore[attr-defined]
    try:
        yield
    finally:
        argparse._, argparse.ngettext = saved   # type: ignore[attr-defined]


def _add_options(p: argparse.ArgumentParser, lang: str) -> None:
    def h(key: str, **values: str) -> str:
        # argparse reads a help text as a %-format of its own: a sentence's
        # percent sign is text.
        return t(lang, key, **values).replace("%", "%%")

    # Both required, but for --gradescope and --handout (checked in parse_args).
    p.add_argument("submissions", type=Path, nargs="?", metavar="SUBMISSIONS", help=h("help_submissions"))
    p.add_argument("-h", "--help", action="help", help=h("help_help"))
    p.add_argument("--out", type=Path, metavar="RESULTS", help=h("help_out"))
    p.add_argument("--jobs", type=int, default=None, metavar="N", help=h("help_jobs"))
    p.add_argument("--points", default=None, metavar="FILE", help=h("help_points"))
    p.add_argument("--lang", choices=catalogue.languages(), default=lang_from_environment(os.environ), help=h("help_lang"))
    p.add_argument("--again", action="store_true", help=h("help_again"))
    p.add_argument("--only", action="append", default=[], metavar="NAME", help=h("help_only"))
    p.add_argument("--no-sandbox", action="store_true", help=h("help_no_sandbox"))
    p.add_argument("--feedback-zip", type=Path, default=None, metavar="OUT", help=h("help_feedback_zip"))
    # Text: whether it is a seed is the judge's to say (grader/inputs.py).
    p.add_argument("--seed", default=None, metavar="N", help=h("help_seed"))
    p.add_argument("--slurm", action="store_true", help=h("help_slurm"))
    p.add_argument("--partition", default=None, metavar="P", help=h("help_partition"))
    p.add_argument("--account", default=None, metavar="A", help=h("help_account"))
    p.add_argument("--time-limit", default=None, metavar="T", help=h("help_time_limit"))
    p.add_argument("--exclusive", action="store_true", help=h("help_exclusive"))
    p.add_argument("--similarity-threshold", type=float, default=DEFAULT_THRESHOLD, metavar="P",
                   help=h("help_similarity_threshold", default=f"{DEFAULT_THRESHOLD:g}"))
    p.add_argument("--no-similarity", action="store_true", help=h("help_no_similarity"))
    p.add_argument("--similarity-base", type=Path, default=None, metavar="FILE", help=h("help_similarity_base"))
    p.add_argument("--gradescope", type=Path, default=None, metavar="ZIP", help=w(lang, "help_gradescope").replace("%", "%%"))
    p.add_argument("--handout", type=Path, default=None, metavar="ZIP", help=h("help_handout"))
    # The mode of a Slurm task: grade the routine at this index, nothing else.
    p.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    p.add_argument("--routine-index", type=int, default=None, help=argparse.SUPPRESS)


def parse_args(argv: Sequence[str]) -> argparse.Namespace:
    """The options of ARGV; exits with status 2 and the reason on bad usage.
    The seed stays text (seed_text) until grader/inputs.py settles it."""
    lang = lang_of(argv)
    with _argparse_speaks(lang):
        return _parse(argv, lang)


def _parse(argv: Sequence[str], lang: str) -> argparse.Namespace:
    """parse_args, with argparse speaking LANG already."""
    p = argparse.ArgumentParser(prog="grade", description=t(lang, "help_description"), add_help=False)
    _add_options(p, lang)
    a = p.parse_args(list(argv))
    if a.handout is not None and (a.submissions is not None or a.out is not None or a.gradescope is not None):
        p.error(t(lang, "usage_handout_alone"))
    if a.gradescope is not None and (a.submissions is not None or a.out is not None):
        p.error(w(lang, "usage_gradescope_alone"))
    lacking = [name for name, value in (("SUBMISSIONS", a.submissions), ("--out", a.out)) if value is None]
    if a.gradescope is None and a.handout is None and lacking:
        p.error(t(lang, "argparse_required", args=", ".join(lacking)))
    if a.jobs is not None and a.jobs < 1:
        p.error(t(lang, "usage_jobs", value=a.jobs))
    if a.one and a.routine_index is None:
        p.error(t(lang, "usage_one_needs_index"))
    if not 0 <= a.similarity_threshold <= 100:
        p.error(t(lang, "usage_similarity_threshold", value=f"{a.similarity_threshold:g}"))
    if a.similarity_base is not None and not a.similarity_base.is_file():
        p.error(t(lang, "usage_similarity_base", path=a.similarity_base))
    if a.again and a.only:
        p.error(t(lang, "usage_again_and_only"))
    # "default": the defaults, whatever the results folder keeps.
    a.default_points = a.points == "default"
    a.points = None if a.points is None or a.default_points else Path(a.points)
    a.seed_text, a.seed = a.seed, None
    return a
