"""The project's sentences for its Python (the grader, the build script, the
check), read from the GNU gettext catalogues in po/, and the one rule that
chooses a language.

po/buscar.pot holds every sentence in English, each entry named by its
msgctxt ("grader.passed", "build.no_compile", ...), and po/<code>.po each
other language. A catalogue is compiled here, in memory, to the binary form
that the standard library's gettext reads (GNUTranslations), so that neither
gettext's tools nor an installed locale are needed where the grader or the
check runs. An entry that a language lacks, leaves empty or marks fuzzy is
said in English, as msgfmt would compile it.

Where the catalogues are: the folder that BUSCAR_PO_DIR names, else po/
beside this file (a kit folder that carries them), else the project's po/.
This file and that folder are all that the build script and the check need
besides their own modules.
"""

from __future__ import annotations

import ast
import functools
import gettext
import io
import os
import struct
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Mapping, Optional

PO_ENV = "BUSCAR_PO_DIR"
TEMPLATE = "buscar.pot"
ENGLISH = "en"
# The language of a locale that names neither English nor another catalogue's,
# or of none: the course program's own.
DEFAULT_LANG = "es"
HERE = Path(__file__).resolve().parent


def po_dir() -> Path:
    """The folder of the catalogues, by the rule of the module's docstring."""
    named = os.environ.get(PO_ENV)
    if named:
        return Path(named)
    beside = HERE / "po"
    return beside if (beside / TEMPLATE).is_file() else HERE.parent.parent / "po"


@dataclass
class Entry:
    """One entry of a PO file; msgstr holds one text, or one per plural form."""
    ctxt: Optional[str] = None
    msgid: str = ""
    plural: Optional[str] = None
    msgstr: list[str] = field(default_factory=list)
    flags: set[str] = field(default_factory=set)


def parse_po(text: str) -> list[Entry]:
    """The entries of TEXT, a PO file (the header is the entry of msgid "").
    Obsolete entries (#~) and comments are dropped; ValueError on a line that
    is none of PO's."""
    entries: list[Entry] = []
    cur = Entry()
    target: Optional[tuple[str, int]] = None
    seen = False

    def close() -> None:
        nonlocal cur, seen, target
        if seen:
            entries.append(cur)
        cur, seen, target = Entry(), False, None

    def append(value: str) -> None:
        assert target is not None
        kind, index = target
        if kind == "msgctxt":
            cur.ctxt = (cur.ctxt or "") + value
        elif kind == "msgid":
            cur.msgid += value
        elif kind == "msgid_plural":
            cur.plural = (cur.plural or "") + value
        else:
            cur.msgstr[index] += value

    for n, raw in enumerate(text.splitlines(), 1):
        line = raw.strip()
        if not line:
            continue
        if line.startswith("#"):
            if target is not None and target[0] == "msgstr":
                close()
            if line.startswith("#~"):
                continue
            if line.startswith("#,"):
                cur.flags |= {f.strip() for f in line[2:].split(",") if f.strip()}
            continue
        if line.startswith('"'):
            if target is None:
                raise ValueError(f"line {n}: a string outside an entry")
            append(_unquote(line, n))
            continue
        keyword, _, rest = line.partition(" ")
        index = 0
        if keyword.startswith("msgstr[") and keyword.endswith("]"):
            index, keyword = int(keyword[7:-1]), "msgstr"
        if keyword not in ("msgctxt", "msgid", "msgid_plural", "msgstr"):
            raise ValueError(f"line {n}: {keyword!r} is no PO keyword")
        if keyword in ("msgctxt", "msgid") and target is not None and target[0] == "msgstr":
            close()
        if keyword == "msgstr":
            while len(cur.msgstr) <= index:
                cur.msgstr.append("")
        seen = True
        target = (keyword, index)
        append(_unquote(rest.strip(), n))
    close()
    return entries


def _unquote(token: str, line: int) -> str:
    """The text of one quoted PO string (C escapes, as Python's are)."""
    if len(token) < 2 or not token.startswith('"') or not token.endswith('"'):
        raise ValueError(f"line {line}: {token!r} is no quoted string")
    return str(ast.literal_eval(token))


def compile_mo(entries: list[Entry]) -> bytes:
    """ENTRIES as a GNU .mo file, as msgfmt writes one without its hash table:
    fuzzy entries (but the header) and entries with an empty translation
    are left out, so that they are said in the template's English."""
    pairs: dict[bytes, bytes] = {}
    for e in entries:
        header = e.msgid == "" and e.ctxt is None
        if not e.msgstr or any(s == "" for s in e.msgstr) or ("fuzzy" in e.flags and not header):
            continue
        key = e.msgid if e.plural is None else e.msgid + "\0" + e.plural
        if e.ctxt is not None:
            key = e.ctxt + "\x04" + key
        pairs[key.encode()] = "\0".join(e.msgstr).encode()
    keys = sorted(pairs)
    n = len(keys)
    originals = 28
    translations = originals + 8 * n
    data = translations + 8 * n
    table = b""
    blob = b""
    offsets: list[tuple[int, int]] = []
    for k in keys:
        offsets.append((len(k), data + len(blob)))
        blob += k + b"\0"
    for k in keys:
        offsets.append((len(pairs[k]), data + len(blob)))
        blob += pairs[k] + b"\0"
    for length, offset in offsets:
        table += struct.pack("<II", length, offset)
    return struct.pack("<7I", 0x950412DE, 0, n, originals, translations, 0, 0) + table + blob


@functools.lru_cache(maxsize=None)
def _template(folder: Path) -> dict[str, Entry]:
    """The template's entries in FOLDER, by msgctxt."""
    text = (folder / TEMPLATE).read_text(encoding="utf-8")
    return {e.ctxt: e for e in parse_po(text) if e.ctxt is not None}


@functools.lru_cache(maxsize=None)
def _translations(folder: Path, lang: str) -> gettext.NullTranslations:
    """LANG's catalogue in FOLDER, compiled; English (the template's own text)
    for English or a language without a catalogue."""
    path = folder / f"{lang}.po"
    if lang == ENGLISH or not path.is_file():
        return gettext.NullTranslations()
    mo = compile_mo(parse_po(path.read_text(encoding="utf-8")))
    return gettext.GNUTranslations(io.BytesIO(mo))


def languages(folder: Optional[Path] = None) -> tuple[str, ...]:
    """The languages spoken: the default first, English, then every other
    catalogue of the folder, by its code."""
    d = folder or po_dir()
    found = sorted(p.stem for p in d.glob("*.po"))
    ordered = [DEFAULT_LANG, ENGLISH] + found
    return tuple(dict.fromkeys(c for c in ordered if c == ENGLISH or c in found))


def known(lang: str) -> bool:
    """Whether LANG is one of the languages spoken."""
    return lang in languages()


def entries(prefix: str) -> dict[str, Entry]:
    """The template's entries whose msgctxt begins with PREFIX, by msgctxt."""
    return {c: e for c, e in _template(po_dir()).items() if c.startswith(prefix)}


def _lang_or_default(lang: str) -> str:
    return lang if lang == ENGLISH or (po_dir() / f"{lang}.po").is_file() else DEFAULT_LANG


def text(ctxt: str, lang: str) -> str:
    """The sentence CTXT (its msgctxt) in LANG, unfilled: English where LANG's
    catalogue lacks it; a language without a catalogue speaks the default.
    KeyError when the template has no such entry (a programming error)."""
    folder = po_dir()
    e = _template(folder)[ctxt]
    return _translations(folder, _lang_or_default(lang)).pgettext(ctxt, e.msgid)


def plural_text(ctxt: str, lang: str, n: int) -> str:
    """The plural sentence CTXT in LANG for the count N, unfilled, as text()."""
    folder = po_dir()
    e = _template(folder)[ctxt]
    if e.plural is None:
        raise KeyError(f"{ctxt} is no plural entry")
    return _translations(folder, _lang_or_default(lang)).npgettext(ctxt, e.msgid, e.plural, n)


def say(ctxt: str, lang: str, **values: object) -> str:
    """The sentence CTXT in LANG with VALUES filled in (brace fields)."""
    return text(ctxt, lang).format(**values)


def say_n(ctxt: str, lang: str, n: int, **values: object) -> str:
    """The plural sentence CTXT in LANG for N, with VALUES filled in."""
    return plural_text(ctxt, lang, n).format(**values)


def by_msgid(prefix: str, lang: str) -> tuple[Callable[[str], str], Callable[[str, str, int], str]]:
    """gettext and ngettext over the entries whose msgctxt is PREFIX followed
    by the msgid that a caller of its own passes (argparse's words): each
    gives that entry's sentence in LANG, and a text without one unchanged."""
    def one(message: str) -> str:
        ctxt = prefix + message
        return text(ctxt, lang) if ctxt in _template(po_dir()) else message

    def many(singular: str, plural_: str, n: int) -> str:
        ctxt = prefix + singular
        if ctxt in _template(po_dir()):
            return plural_text(ctxt, lang, n)
        return singular if n == 1 else plural_
    return one, many


def lang_from_environment(environ: Mapping[str, str]) -> str:
    """The language that nothing names, as the judge chooses it too: that of
    the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, when
    it begins with English's code ("en"); the default (Spanish, as the course
    program speaks) otherwise: a Spanish locale, one that names neither
    language, or none."""
    for var in ("LC_ALL", "LC_MESSAGES", "LANG"):
        value = environ.get(var, "")
        if value:
            return ENGLISH if value.startswith(ENGLISH) else DEFAULT_LANG
    return DEFAULT_LANG
