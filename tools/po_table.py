#!/usr/bin/env python3
"""Writes the judge's words, read from the catalogues, as C++ for its build.

    po_table.py --out DIR TEMPLATE [CATALOGUE...]

TEMPLATE is po/buscar.pot, whose entries of the domain `judge` (msgctxt
"judge.<id>") are the judge's sentences in English, in the order of the
enum; each CATALOGUE is a po/<code>.po, one language. Into DIR go
sentence_ids.h, the enums `Sentence` (one id per entry, kOnCase for
"judge.on_case") and `Lang` (English, then the catalogues' languages by
code), and sentence_table.cpp, every language's words and plural rule. An
entry that a catalogue lacks, leaves empty or marks fuzzy is null in its
table, and the judge says it in English. Nothing is looked up at run time.
"""

import argparse
import os
import re
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

DOMAIN = "judge"
ENGLISH_PLURAL = "(n != 1)"
# What a Plural-Forms expression may hold: it is C, and becomes a function.
PLURAL_SYNTAX = re.compile(r"^[n0-9\s()!=<>&|?:%+*/-]+$")


@dataclass
class Entry:
    """One entry of a catalogue: its context, English, and translations."""

    context: Optional[str] = None
    msgid: Optional[str] = None
    plural: Optional[str] = None
    forms: Dict[int, str] = field(default_factory=dict)
    fuzzy: bool = False


def unquote(text: str, where: str) -> str:
    """The string that a PO quoted string (quotes included) stands for."""
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise ValueError(f"{where}: not a quoted string: {text}")
    body = text[1:-1]
    out = []
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}
    i = 0
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body) and body[i + 1] in escapes:
            out.append(escapes[body[i + 1]])
            i += 2
            continue
        out.append(body[i])
        i += 1
    return "".join(out)


def read_catalogue(path: str) -> List[Entry]:
    """The entries of the PO file at path, the header first; obsolete
    entries (#~) left out."""
    entries: List[Entry] = []
    current = Entry()
    key: Optional[Tuple[str, int]] = None

    def close() -> None:
        nonlocal current, key
        if current.msgid is not None:
            entries.append(current)
        current = Entry()
        key = None

    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            where = f"{path}:{number}"
            if not line or line.startswith("#~"):
                continue
            if line.startswith("#"):
                if current.msgid is not None:
                    close()
                if line.startswith("#,"):
                    flags = [w.strip() for w in line[2:].split(",")]
                    current.fuzzy = current.fuzzy or "fuzzy" in flags
                continue
            if line.startswith('"'):
                if key is None:
                    raise ValueError(f"{where}: a string with no keyword")
                append(current, key, unquote(line, where))
                continue
            word, _, rest = line.partition(" ")
            match = re.fullmatch(r"msgstr\[(\d+)\]", word)
            if word in ("msgctxt", "msgid") and current.msgid is not None:
                close()
            if match:
                key = ("msgstr", int(match.group(1)))
            elif word in ("msgctxt", "msgid", "msgid_plural", "msgstr"):
                key = (word, 0)
            else:
                raise ValueError(f"{where}: unknown keyword {word}")
            set_field(current, key, unquote(rest.strip(), where))
    close()
    return entries


def set_field(entry: Entry, key: Tuple[str, int], text: str) -> None:
    """Sets the field that key names in entry to text."""
    name, index = key
    if name == "msgctxt":
        entry.context = text
    elif name == "msgid":
        entry.msgid = text
    elif name == "msgid_plural":
        entry.plural = text
    else:
        entry.forms[index] = text


def append(entry: Entry, key: Tuple[str, int], text: str) -> None:
    """Appends text, a continued string, to the field that key names."""
    name, index = key
    if name == "msgctxt":
        entry.context = (entry.context or "") + text
    elif name == "msgid":
        entry.msgid = (entry.msgid or "") + text
    elif name == "msgid_plural":
        entry.plural = (entry.plural or "") + text
    else:
        entry.forms[index] = entry.forms.get(index, "") + text


def header_field(entries: List[Entry], name: str) -> Optional[str]:
    """The value of header field name (the entry with the empty msgid)."""
    for entry in entries:
        if entry.msgid == "" and entry.context is None:
            for line in entry.forms.get(0, "").split("\n"):
                key, _, value = line.partition(":")
                if key.strip() == name:
                    return value.strip()
    return None


def plural_rule(entries: List[Entry], path: str) -> Tuple[int, str]:
    """A catalogue's count of plural forms and its rule, a C expression."""
    forms = header_field(entries, "Plural-Forms")
    if forms is None:
        return 2, ENGLISH_PLURAL
    match = re.fullmatch(r"\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=(.*?);?\s*", forms)
    if not match or not PLURAL_SYNTAX.match(match.group(2)):
        raise ValueError(f"{path}: Plural-Forms is not nplurals=N; plural=EXPR;")
    return int(match.group(1)), match.group(2).strip()


def identifier(words: str) -> str:
    """kOnCase for on_case, kPtBr for pt_BR."""
    return "k" + "".join(p[:1].upper() + p[1:].lower() if p.isupper() else
                         p[:1].upper() + p[1:] for p in re.split(r"[_\-@.]", words) if p)


def literal(text: Optional[str]) -> str:
    """text as a C++ string literal; nullptr for none."""
    if text is None:
        return "nullptr"
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "?":
            out.append("\\?")
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20:
            out.append(f"\\{ord(ch):03o}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


@dataclass
class Language:
    """One language of the judge: its code, plural rule and words."""

    code: str
    nplurals: int
    rule: str
    words: Dict[str, List[Optional[str]]]


def judge_entries(entries: List[Entry]) -> Dict[str, Entry]:
    """The entries of the judge's domain, by id, in the file's order."""
    out: Dict[str, Entry] = {}
    for entry in entries:
        if entry.context and entry.context.startswith(DOMAIN + "."):
            out[entry.context[len(DOMAIN) + 1:]] = entry
    return out


def language(path: str, ids: List[str]) -> Language:
    """The language of catalogue path: what it says for each id."""
    entries = read_catalogue(path)
    code = header_field(entries, "Language") or os.path.basename(path)[:-3]
    nplurals, rule = plural_rule(entries, path)
    found = judge_entries(entries)
    words: Dict[str, List[Optional[str]]] = {}
    for name in ids:
        entry = found.get(name)
        forms: List[Optional[str]] = [None] * nplurals
        if entry is not None and not entry.fuzzy:
            for k in range(nplurals):
                forms[k] = entry.forms.get(k) or None
        words[name] = forms
    return Language(code, nplurals, rule, words)


def english(template: List[Entry]) -> Language:
    """English, which the template holds: msgid, and msgid_plural."""
    found = judge_entries(template)
    words = {name: [e.msgid, e.plural if e.plural is not None else e.msgid]
             for name, e in found.items()}
    return Language("en", 2, ENGLISH_PLURAL, words)


def ids_header(ids: List[str], langs: List[Language]) -> str:
    """sentence_ids.h: the enums of sentences and of languages."""
    lines = ["// Written by tools/po_table.py from po/: do not edit.",
             "#ifndef JUDGE_SENTENCE_IDS_H", "#define JUDGE_SENTENCE_IDS_H", "",
             "namespace judge {", "", "enum class Sentence {"]
    lines += [f"  {identifier(name)}," for name in ids]
    lines += ["  kCount", "};", "", "// The languages, English first, by code.",
              "enum class Lang {"]
    lines += [f"  {identifier(lang.code)}," for lang in langs]
    lines += ["  kCount", "};", "",
              f"constexpr int kLangCount = {len(langs)};",
              f"constexpr int kMaxForms = {max(lang.nplurals for lang in langs)};",
              "", "}  // namespace judge", "", "#endif", ""]
    return "\n".join(lines)


def table_source(ids: List[str], langs: List[Language]) -> str:
    """sentence_table.cpp: each language's words and plural rule."""
    most = max(lang.nplurals for lang in langs)
    lines = ["// Written by tools/po_table.py from po/: do not edit.",
             '#include "messages.h"', "", "namespace judge {", "", "namespace {", ""]
    for k, lang in enumerate(langs):
        lines += [f"// The plural form of count n in {lang.code}.",
                  f"unsigned long plural{k}(unsigned long n) {{",
                  f"  return static_cast<unsigned long>({lang.rule});", "}", "",
                  f"const char* const kWords{k}[][kMaxForms] = {{"]
        for name in ids:
            forms = lang.words[name] + [None] * (most - lang.nplurals)
            lines.append("    {" + ", ".join(literal(f) for f in forms) + "},")
        lines += ["};", ""]
    lines += ["const char* const kNames[] = {"]
    lines += [f"    {literal(name)}," for name in ids]
    lines += ["};", "", "const LanguageWords kLanguages[] = {"]
    for k, lang in enumerate(langs):
        lines.append(f"    {{{literal(lang.code)}, {lang.nplurals}, plural{k}, kWords{k}}},")
    lines += ["};", "", "}  // namespace", "",
              "const LanguageWords& languageWords(Lang lang) {",
              "  const auto k = static_cast<std::size_t>(lang);",
              "  return kLanguages[k < sizeof kLanguages / sizeof kLanguages[0] ? k : 0];",
              "}", "",
              "const char* sentenceName(std::size_t k) {",
              "  return k < sizeof kNames / sizeof kNames[0] ? kNames[k] : nullptr;",
              "}", "", "}  // namespace judge", ""]
    return "\n".join(lines)


def write_if_changed(path: str, text: str) -> None:
    """Writes text to path, leaving an unchanged file as it is."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main() -> int:
    """Reads the catalogues and writes the two files."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("template")
    parser.add_argument("catalogues", nargs="*")
    args = parser.parse_args()
    try:
        template = read_catalogue(args.template)
        ids = list(judge_entries(template))
        langs = [english(template)]
        for path in sorted(args.catalogues, key=os.path.basename):
            lang = language(path, ids)
            if lang.code in [known.code for known in langs]:
                raise ValueError(f"{path}: a second catalogue of {lang.code}")
            langs.append(lang)
    except (OSError, ValueError) as e:
        print(f"po_table.py: {e}", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, "sentence_ids.h"), ids_header(ids, langs))
    write_if_changed(os.path.join(args.out, "sentence_table.cpp"), table_source(ids, langs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
