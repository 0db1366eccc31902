"""What the grader writes, as text: each routine's results (Gradescope JSON,
JUnit XML, the instructor's text report) and the class summary (CSV,
Markdown, a terminal table); grader/pages.py makes the pages, and
grader/results_files.py writes them all into the results folder.
Everything here is a function of a verdict record and the points, so that a
rerun may rescore old verdicts with new points without grading again.

A verdict record is a JSON-ready dict:
  routine, student (the entry's name without its suffix), safe, sha256 (or
  None), mtime (of the entry, or None), lang, judge_id, complete (bool),
  criteria: [{id, status: one of judge/routine_check/states.json's, sentence: str|None, log: str (optional,
             the supporting text its student may see)}] in the judge's order,
  speedup_own, speedup_ref, program_speedup (float or None),
  execution_time (seconds, float),
  error (why grading did not finish, or None), seed (the judge's, or None),
  steps ({build|untimed|timed: wall seconds, untimed_cpus|timed_cpus: count})
A routine not graded yet in this run stands in the summaries as a pending
record (see pending()), with no criteria. What a record scores is
grader/scoring.py's.
"""

from __future__ import annotations

import csv
import io
import re
import textwrap
import xml.etree.ElementTree as ET
from typing import Any, Iterable

from grader.messages import has, t
from grader.scoring import (Verdict, criterion_score, earns, is_pending, passed,
                            score, state, statuses)
from judge.routine_check import states

# XML 1.0 cannot hold these, even escaped.
_XML_BAD = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")
LOG_LIMIT = 256 * 1024


def clean(text: str) -> str:
    """TEXT with what UTF-8 and XML cannot hold (lone surrogates, most control
    characters) replaced by U+FFFD; tabs and newlines kept."""
    return _XML_BAD.sub("\ufffd", text)


_TERMINAL_BAD = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f]")


def shown(text: str) -> str:
    """TEXT safe to print on a terminal: control characters (an escape
    sequence in a file name or in quoted output, say) become '?'."""
    return _TERMINAL_BAD.sub("?", text)


# A sentence ends at '.', '!' or '?' followed by a blank and a capital (or an
# opening mark): not at the "..." of "1 ... 2^8 - 1", nor before a lower-case
# word that goes on after an abbreviation.
_SENTENCE_END = re.compile(r"(?<!\.)[.!?](?!\.)\s+(?=[A-ZÁÉÍÓÚÑÜ¿¡\"'(])")


def first_sentence(text: str) -> str:
    """The first line of TEXT, cut after its first sentence, without
    surrounding blanks."""
    line = text.strip().split("\n", 1)[0].strip()
    m = _SENTENCE_END.search(line)
    return line[: m.start() + 1] if m else line


def pending(name: str, safe: str, student: str = "") -> Verdict:
    """The row of a routine not graded yet in this run (interrupted before
    its turn): it has no verdict, so no criterion and no score."""
    return {"routine": name, "student": student or name, "safe": safe, "pending": True, "complete": False,
            "criteria": []}


def student(v: Verdict) -> str:
    """The student V belongs to: the entry's name without its suffix (a
    verdict of an older grader: the routine's name)."""
    return str(v.get("student") or v["routine"])


def fmt_points(x: float) -> str:
    return f"{x:g}"


def fmt_speedup(x: float | None) -> str:
    return "" if x is None else f"{x:.2f}"


def first_failure(v: Verdict) -> str:
    """The first sentence of V's first failed criterion; when none failed,
    why V was not graded to the end ('' when it was)."""
    for c in v["criteria"]:
        if c["status"] == "fail":
            return first_sentence(c["sentence"] or c["id"])
    return "" if v.get("complete") else str(v.get("error") or "")


def student_output(v: Verdict, points: dict[str, float], lang: str) -> str:
    got, total = score(v, points)
    if passed(v):
        return t(lang, "student_summary_pass", score=fmt_points(got), max_score=fmt_points(total))
    if not v.get("complete") and not any(c["status"] == "fail" for c in v["criteria"]):
        return t(lang, "student_summary_incomplete", reason=first_failure(v))
    # Passed: what earned its points; a criterion not applicable was not met.
    n_ok = sum(1 for c in v["criteria"] if earns(c["status"]))
    return t(lang, "student_summary_fail", passed=n_ok, total=len(v["criteria"]),
             score=fmt_points(got), max_score=fmt_points(total), first=first_failure(v))


def criterion_name(cid: str, lang: str) -> str:
    """The criterion's name for people, in LANG ("Respuestas", "Answers")."""
    return t(lang, "criterion_" + cid)


def test_output(c: dict[str, Any], lang: str, v: Verdict | None = None) -> str:
    """The sentence shown to the student for criterion C (of V, whose
    speedups a passed parallelism or program shows)."""
    if c["status"] == "skip":
        return t(lang, "skipped", sentence=c["sentence"]) if c["sentence"] else t(lang, "skipped_plain")
    if c["status"] == "not_judged":
        return t(lang, "not_judged", sentence=c["sentence"] or "")
    if c["status"] == "pass" and v is not None:
        own, ref, prog = v.get("speedup_own"), v.get("speedup_ref"), v.get("program_speedup")
        if c["id"] == "parallelism" and own is not None and ref is not None:
            return t(lang, "passed_parallelism", own=fmt_speedup(own), ref=fmt_speedup(ref))
        if c["id"] == "program" and prog is not None:
            return t(lang, "passed_program", speedup=fmt_speedup(prog))
    return c["sentence"] or (t(lang, "passed") if c["status"] == "pass" else t(lang, "no_verdict"))


STUDENT_LOG_LIMIT = 16 * 1024


def student_log(c: dict[str, Any]) -> str:
    """The supporting text of criterion C that its student may see (a
    sanitizer's report, quoted output), its paths already reduced to file
    names when the verdict was made; cut at STUDENT_LOG_LIMIT."""
    text = str(c.get("log") or "").rstrip()
    if len(text) > STUDENT_LOG_LIMIT:
        text = text[:STUDENT_LOG_LIMIT] + "\n[...]"
    return text


def timed(v: Verdict) -> bool:
    """Whether V's timed part ran, so that its seed replays a measurement: a
    routine that did not build, or stopped before, was never timed (a record
    without steps, from an older grader, by its speedups)."""
    steps = v.get("steps") or {}
    return "timed" in steps or any(v.get(k) is not None for k in ("speedup_own", "speedup_ref", "program_speedup"))


def replay(v: Verdict, lang: str) -> str:
    """How the student replays the timed part's values: '' without a seed,
    or when the timed part never ran (a seed then replays nothing)."""
    return "" if v.get("seed") is None or not timed(v) else t(lang, "replay", seed=v["seed"])


def gradescope(v: Verdict, points: dict[str, float], lang: str) -> dict[str, Any]:
    """V in Gradescope's results.json format, holding only what its student
    may see: readable test names, each test's sentence and supporting text,
    the seed to replay, every test visible to its student at once, all
    output plain text. A skip appears as status 'passed' with full points and
    an output that begins 'Skipped'; a criterion not judged as 'failed' with
    none, its output beginning 'Not judged'. The leaderboard carries the speedup
    against the reference (0 when it was not measured). The verdict itself
    rides along in extra_data, for resuming and rescoring."""
    got, _ = score(v, points)
    tests = []
    for i, c in enumerate(v["criteria"], 1):
        text = test_output(c, lang, v)
        log = student_log(c) if c["status"] != "pass" else ""
        tests.append({
            "name": criterion_name(c["id"], lang),
            "number": str(i),
            "score": criterion_score(c, points),
            "max_score": points[c["id"]],
            "status": "passed" if earns(c["status"]) else "failed",
            "output": clean(text + ("\n\n" + log if log else "")),
            "visibility": "visible",
            "tags": [c["id"]],
        })
    head = student_output(v, points, lang)
    if replay(v, lang):
        head += "\n" + replay(v, lang)
    ref = v.get("speedup_ref")
    return {
        "score": got,
        "execution_time": int(round(v.get("execution_time") or 0)),
        "output": clean(head),
        "output_format": "text",
        "tests": tests,
        "leaderboard": [{"name": t(lang, "leaderboard_speedup"),
                         "value": round(ref, 2) if ref is not None else 0, "order": "desc"}],
        "extra_data": {"student": student(v), "verdict": v},
    }


def junit(v: Verdict, points: dict[str, float], lang: str) -> bytes:
    """V as JUnit XML: one testsuite, one testcase per criterion; a failure
    carries the sentence as its message, a skip is <skipped/>."""
    fails = sum(1 for c in v["criteria"] if c["status"] == "fail")
    skips = sum(1 for c in v["criteria"] if c["status"] not in ("pass", "fail"))
    suites = ET.Element("testsuites")
    suite = ET.SubElement(suites, "testsuite", {
        "name": clean(v["routine"]), "tests": str(len(v["criteria"])),
        "failures": str(fails), "errors": "0", "skipped": str(skips),
        "time": f"{v.get('execution_time') or 0:.1f}"})
    for c in v["criteria"]:
        case = ET.SubElement(suite, "testcase", {"classname": clean(v["routine"]), "name": c["id"]})
        sentence = clean(test_output(c, lang, v))
        if c["status"] == "fail":
            ET.SubElement(case, "failure", {"message": sentence}).text = sentence
        elif c["status"] != "pass":
            ET.SubElement(case, "skipped", {"message": sentence})
    ET.indent(suites)
    return ET.tostring(suites, encoding="utf-8", xml_declaration=True) + b"\n"


def cut_log(text: str, lang: str = "en") -> str:
    if len(text) <= LOG_LIMIT:
        return text
    return text[:LOG_LIMIT] + "\n" + t(lang, "report_cut", count=len(text) - LOG_LIMIT) + "\n"


def log_title(title: str, lang: str) -> str:
    """A log's title in LANG: the grader's own steps are named in words, a
    criterion's supporting text by the criterion's name (any other title as
    it is)."""
    key = {"build": "log_build", "build (grader)": "log_build_grader",
           "judge (untimed)": "log_judge_untimed", "judge (timed)": "log_judge_timed"}.get(title)
    if key is None and has("criterion_" + title):
        key = "criterion_" + title
    return t(lang, key) if key else title


def report(v: Verdict, points: dict[str, float], lang: str,
           logs: Iterable[tuple[str, str]]) -> str:
    """The instructor's text report: the summary sentence, each criterion with
    its sentence, then each log under its title (cut at LOG_LIMIT)."""
    got, total = score(v, points)
    lines = [v["routine"], student_output(v, points, lang), ""]
    for c in v["criteria"]:
        lines.append(f"{t(lang, 'status_' + c['status']):10}  {criterion_name(c['id'], lang)}  "
                     f"{fmt_points(criterion_score(c, points))}/{fmt_points(points[c['id']])}  "
                     f"{test_output(c, lang, v)}")
    for name in ("speedup_own", "speedup_ref", "program_speedup"):
        if v.get(name) is not None:
            lines.append(t(lang, "report_" + name, value=fmt_speedup(v[name])))
    if v.get("steps"):
        lines.append(t(lang, "report_steps", steps=", ".join(f"{k} {x:g}" for k, x in v["steps"].items())))
    if v.get("seed") is not None:
        lines.append(t(lang, "report_seed", seed=v["seed"]))
    if not v.get("complete") and v.get("error"):
        lines.append(t(lang, "report_incomplete", error=v["error"]))
    lines.append(t(lang, "report_score", score=fmt_points(got), max_score=fmt_points(total)))
    for title, text in logs:
        lines += ["", f"===== {log_title(title, lang)} =====", cut_log(text, lang).rstrip("\n")]
    return clean("\n".join(lines) + "\n")


def summary_columns(points: dict[str, float]) -> list[str]:
    """The summary's columns: the criteria are those of POINTS (the judge's,
    in its order); the student last, so that the columns before it keep
    their places."""
    return (["routine", "passed", "score"] + list(points)
            + ["speedup_own", "speedup_ref", "program_speedup", "first_failure", "student"])


def summary_rows(verdicts: list[Verdict], points: dict[str, float]) -> list[list[str]]:
    """One row per routine, in summary_columns()' order. A pending routine's
    row says 'pending' where the others say yes or no, and holds nothing
    else; one that could not be graded to the end says 'error', with no
    score, so that no gradebook takes a part of its points for a grade."""
    rows = []
    for v in verdicts:
        if is_pending(v):
            rows.append([v["routine"], "pending", ""] + [""] * (len(summary_columns(points)) - 4) + [student(v)])
            continue
        st = statuses(v)
        got, _ = score(v, points)
        finished = bool(v.get("complete"))
        rows.append([v["routine"], ("yes" if passed(v) else "no") if finished else "error",
                     fmt_points(got) if finished else ""]
                    + [st.get(c, "fail") for c in points]
                    + [fmt_speedup(v.get("speedup_own")), fmt_speedup(v.get("speedup_ref")),
                       fmt_speedup(v.get("program_speedup")), first_failure(v), student(v)])
    return rows


def summary_csv(verdicts: list[Verdict], points: dict[str, float]) -> str:
    """The summary as CSV, opening with a byte order mark: spreadsheet
    programs then read it as UTF-8 whatever their own code page; Python's csv
    reads it with encoding 'utf-8-sig'. The columns and their values are ids
    (yes/no/error/pending, judge/routine_check/states.json's states), the same in every language, for scripts."""
    buf = io.StringIO()
    buf.write("\ufeff")
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(summary_columns(points))
    for row in summary_rows(verdicts, points):
        w.writerow([clean(x) for x in row])
    return buf.getvalue()


def _md_cell(x: str) -> str:
    return clean(x).replace("\\", "\\\\").replace("|", "\\|").replace("\r", " ").replace("\n", " ")


def counts(verdicts: list[Verdict]) -> dict[str, Any]:
    """The class in numbers: routines, passed, failed (graded to the end),
    incomplete (not graded to the end), pending, and the failures of each
    criterion (those its verdicts hold)."""
    by = [state(v) for v in verdicts]
    per: dict[str, int] = {}
    for v in verdicts:
        for c, status in statuses(v).items():
            per[c] = per.get(c, 0) + (status == "fail")
    return {"routines": len(verdicts), "passed": by.count("pass"), "failed": by.count("fail"),
            "incomplete": by.count("incomplete"), "pending": by.count("pending"), "failures": per}


def _md_row(v: Verdict, row: list[str], points: dict[str, float], lang: str) -> list[str]:
    """A row of summary_rows() in words of LANG: yes, no or pending, and each
    criterion's result, as the pages say them."""
    if is_pending(v):
        return [row[0], t(lang, "table_pending")] + row[2:]
    n = len(points)
    results_ = [t(lang, "result_" + x) if x else "" for x in row[3:3 + n]]
    word = {"yes": "table_yes", "no": "table_no"}.get(row[1], "table_error")
    return [row[0], t(lang, word), row[2]] + results_ + row[3 + n:]


def summary_md(verdicts: list[Verdict], points: dict[str, float], lang: str = "en") -> str:
    """The summary as Markdown, for people, every word in LANG: the counts, the
    failures per criterion, then the table of routines (the CSV keeps the ids,
    for scripts)."""
    n = counts(verdicts)
    _, total = score({"criteria": []}, points)
    out = [t(lang, "md_title"), ""]
    out += [f"- {t(lang, 'count_' + k)}: {n[k]}" for k in ("routines", "passed", "failed", "incomplete", "pending")]
    out += [f"- {t(lang, 'md_points_possible')}: {fmt_points(total)}", "",
            f"| {t(lang, 'md_criterion')} | {t(lang, 'md_points')} | {t(lang, 'md_failures')} |", "|---|---|---|"]
    out += [f"| {_md_cell(criterion_name(c, lang))} | {fmt_points(points[c])} | {n['failures'].get(c, 0)} |"
            for c in points]
    head = ([t(lang, "table_routine"), t(lang, "table_passed"), t(lang, "table_score")]
            + [criterion_name(c, lang) for c in points]
            + [t(lang, k) for k in ("col_speedup_own", "col_speedup_ref", "col_program_speedup", "col_first_failure",
                                    "col_student")])
    out += ["", "| " + " | ".join(_md_cell(h) for h in head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(_md_cell(x) for x in _md_row(v, row, points, lang)) + " |"
            for v, row in zip(verdicts, summary_rows(verdicts, points))]
    return "\n".join(out) + "\n"


# A criterion's result in the terminal table: one mark, the same in every
# language, as the line of each graded routine shows them.
_MARK = states.MARK
MARKS = _MARK   # for the legend under the table (grader/terminal.py)
TERMINAL_WIDTH = 100
_NAME_WIDTH = 20


def _cut(text: str, width: int) -> str:
    return text if len(text) <= width else text[:width - 1] + "…"


def _legend(points: dict[str, float], lang: str) -> list[str]:
    """The criteria's numbers and names, in lines that fit TERMINAL_WIDTH; a
    number is never parted from its name."""
    items = [f"{i}\u00a0{criterion_name(c, lang)}".replace(" ", "\u00a0") for i, c in enumerate(points, 1)]
    text = t(lang, "table_criteria") + " " + "; ".join(items) + "."
    return [line.replace("\u00a0", " ") for line in
            textwrap.wrap(text, width=TERMINAL_WIDTH, subsequent_indent="  ", break_long_words=False)]


def terminal_table(verdicts: list[Verdict], points: dict[str, float], lang: str = "en") -> str:
    """A plain aligned table for the terminal, within TERMINAL_WIDTH columns,
    every word in LANG: routine, passed, score, each criterion by its number
    (a mark: ✔ passed, ✘ failed, – skipped, ? not judged, · not checked, ○ not applicable), the speedups; then
    the criteria's names by number."""
    n = len(points)
    head = ([t(lang, "table_routine"), t(lang, "table_passed"), t(lang, "table_score")]
            + [str(i) for i in range(1, n + 1)]
            + [t(lang, "table_sp_own"), t(lang, "table_sp_ref"), t(lang, "table_sp_program")])
    word = {"pass": t(lang, "table_yes"), "fail": t(lang, "table_no"),
            "incomplete": t(lang, "table_error"), "pending": t(lang, "table_pending")}
    rows = [[_cut(shown(r[0]).replace("\n", " "), _NAME_WIDTH), word[state(v)], r[2]]
            + [_MARK.get(x, x) for x in r[3:3 + n]]
            + r[3 + n:6 + n]
            for v, r in zip(verdicts, summary_rows(verdicts, points))]
    widths = [max(len(h), *(len(r[i]) for r in rows)) if rows else len(h) for i, h in enumerate(head)]
    # The criteria's columns stand one blank apart, the others two.
    gaps = [" " if 3 < i < 3 + n else "  " for i in range(1, len(head))]
    fmt = lambda r: (r[0].ljust(widths[0]) + "".join(g + x.ljust(w) for g, x, w in zip(gaps, r[1:], widths[1:]))).rstrip()
    return "\n".join([fmt(head)] + [fmt(r) for r in rows] + _legend(points, lang)) + "\n"
