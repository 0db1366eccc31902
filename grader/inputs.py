"""The values that the grader and the judge both take, held to the judge's own
rules (the "inputs" of judge --describe) before any routine is graded: what
the judge would refuse, the grader refuses at once, rather than have every
routine end "the judge failed".
"""

from __future__ import annotations

import argparse
import os

from grader import results
from grader.judge_table import Inputs
from grader.messages import t
from grader.usage import UsageError

SEED_ENV = "BUSCAR_SEED"


def seed_ok(text: str, inputs: Inputs) -> bool:
    """Whether the judge takes TEXT as --seed: decimal digits only (no sign,
    no blank, no other script's digits), a number within its range."""
    if not (text.isascii() and text.isdigit()):
        return False
    digits = text.lstrip("0") or "0"   # int() refuses a few thousand digits: no number of those is in range
    return len(digits) <= len(str(inputs.seed_max)) and inputs.seed_min <= int(digits) <= inputs.seed_max


def _seed_given(opts: argparse.Namespace) -> tuple[str, str] | None:
    """(where, text) of the seed asked for: --seed, else BUSCAR_SEED when it
    is set and not empty, as the judge takes them; None when neither is."""
    if opts.seed_text is not None:
        return "--seed ", opts.seed_text
    env = os.environ.get(SEED_ENV, "")
    return (SEED_ENV + "=", env) if env else None


def settle(opts: argparse.Namespace, inputs: Inputs) -> None:
    """Set OPTS.seed (None: one at random per routine) from what was asked,
    and check the grading language; UsageError, in OPTS.lang, for a value
    that the judge would refuse."""
    lang = opts.lang
    if lang not in inputs.langs:
        raise UsageError(t(lang, "usage_lang_judge", value=lang, langs=", ".join(inputs.langs)))
    given = _seed_given(opts)
    if given is None:
        opts.seed = None
        return
    where, text = given
    if not seed_ok(text, inputs):
        raise UsageError(t(lang, "usage_seed", option=where, value=results.shown(text),
                           min=inputs.seed_min, max=inputs.seed_max))
    opts.seed = int(text)
