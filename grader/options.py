"""The grader's command line, parsed in the grading language: argparse's own
complaints come from the grader's table of sentences too. Values that the
judge takes as well (the seed) are only read here; they are held to the
judge's own rules once its table is known (grader/inputs.py).
"""

from __future__ import annotations

import argparse
import os
import re
import sys
from pathlib import Path
from typing import Any, Sequence

from grader.gradescope.words import w
from grader.messages import LANGS, lang_from_environment, t
from grader.similarity import DEFAULT_THRESHOLD


def lang_of(argv: Sequence[str]) -> str:
    """The --lang that ARGV asks for, read before parsing so that the parser's
    own messages speak it; the locale's when it is missing or unknown."""
    for i, arg in enumerate(argv):
        value = argv[i + 1] if arg == "--lang" and i + 1 < len(argv) else \
            arg[len("--lang="):] if arg.startswith("--lang=") else None
        if value in LANGS:
            return value
    return lang_from_environment(os.environ)


# argparse's own messages, and the sentence of each in the grader's table.
_ARGPARSE = [
    (re.compile(r"the following arguments are required: (?P<args>.*)"), "argparse_required"),
    (re.compile(r"unrecognized arguments: (?P<args>.*)"), "argparse_unrecognized"),
    (re.compile(r"argument (?P<arg>\S+): invalid choice: (?P<value>.*) \(choose from (?P<choices>.*)\)"),
     "argparse_choice"),
    (re.compile(r"argument (?P<arg>\S+): invalid \w+ value: (?P<value>.*)"), "argparse_invalid"),
    (re.compile(r"argument (?P<arg>\S+): expected one argument"), "argparse_expected"),
    (re.compile(r"ambiguous option: (?P<arg>\S+) could match (?P<choices>.*)"), "argparse_ambiguous"),
]


class _Parser(argparse.ArgumentParser):
    """argparse speaking the grading language: its usage line, headings and
    errors come from the grader's table of sentences."""

    def __init__(self, lang: str) -> None:
        prefix = t(lang, "argparse_usage")

        class Formatter(argparse.HelpFormatter):
            def add_usage(self, usage: Any, actions: Any, groups: Any, prefix_: Any = None) -> None:
                super().add_usage(usage, actions, groups, prefix if prefix_ is None else prefix_)

        super().__init__(prog="grade", description=t(lang, "help_description"), add_help=False,
                         formatter_class=Formatter)
        self.lang = lang
        self._positionals.title = t(lang, "argparse_positionals")
        self._optionals.title = t(lang, "argparse_options")

    def error(self, message: str) -> Any:
        for pattern, key in _ARGPARSE:
            m = pattern.fullmatch(message)
            if m:
                message = t(self.lang, key, **m.groupdict())
                break
        self.print_usage(sys.stderr)
        self.exit(2, f"{self.prog}: {message}\n")


def _add_options(p: _Parser, lang: str) -> None:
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
    p.add_argument("--lang", choices=LANGS, default=lang_from_environment(os.environ), help=h("help_lang"))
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
    p = _Parser(lang)
    _add_options(p, lang)
    a = p.parse_args(list(argv))
    if a.handout is not None and (a.submissions is not None or a.out is not None or a.gradescope is not None):
        p.error(t(lang, "usage_handout_alone"))
    if a.gradescope is not None and (a.submissions is not None or a.out is not None):
        p.error(w(lang, "usage_gradescope_alone"))
    lacking = [name for name, value in (("SUBMISSIONS", a.submissions), ("--out", a.out)) if value is None]
    if a.gradescope is None and a.handout is None and lacking:
        # argparse's own words, which _Parser.error puts in the grading language.
        p.error("the following arguments are required: " + ", ".join(lacking))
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
