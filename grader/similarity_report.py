"""What the instructor sees of the routines that look alike (grader/similarity.py):
RESULTS/similarity.csv, a section of summary.html, and a line on the terminal.
None of it reaches a student: no student's page nor results.json names another.
"""
from __future__ import annotations

import csv
import io

from grader import results
from grader.markup import Markup, html, join
from grader.messages import t, tn
from grader.similarity import Entry, Pair, Report, Run

# Lines of one run shown on the page, at most; the rest is said in a line.
LINES_SHOWN = 120

COLUMNS = ["routine_a", "routine_b", "percent", "percent_a", "percent_b", "exact",
           "longest_run_tokens", "longest_run_a", "longest_run_b"]


def where(e: Entry, lines: tuple[int, int]) -> str:
    """Where LINES of E lie, as file:first-last (file:first-other:last when
    a run goes on from a routine's C++ file into a header beside it)."""
    first, last = e.lines[max(0, lines[0])], e.lines[min(len(e.lines) - 1, lines[1])]
    if first.label == last.label:
        return f"{first.label}:{first.number}-{last.number}"
    return f"{first.label}:{first.number}-{last.label}:{last.number}"


def _fmt(x: float) -> str:
    return f"{x:.0f}"


def csv_text(report: Report) -> str:
    """similarity.csv: one row per pair listed, the highest first, opening
    with a byte order mark as summary.csv does; ids and figures only, the
    same in every language."""
    buf = io.StringIO()
    buf.write("\ufeff")
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(COLUMNS)
    for p in report.pairs:
        run = p.runs[0] if p.runs else None
        w.writerow([results.clean(x) for x in (
            p.a.name, p.b.name, _fmt(p.percent), _fmt(p.percent_a), _fmt(p.percent_b),
            "yes" if p.exact else "no", str(run.tokens) if run else "",
            where(p.a, run.a) if run else "", where(p.b, run.b) if run else "")])
    return buf.getvalue()


def terminal_lines(report: Report, lang: str) -> list[str]:
    """The lines that close the terminal's summary: why the tool did not
    run, if it did not, then how many pairs look alike, when any do."""
    out = []
    if report.problem is not None:
        out.append(t(lang, "sim_" + report.problem))
    n = len(report.pairs)
    if n:
        out.append(tn(lang, "sim_pairs", n, count=n))
    return [results.shown(line) for line in out]


_STYLE = Markup("<style>#similarity table.run{width:100%;table-layout:fixed}"
                "#similarity table.run td{width:50%}#similarity table.run pre{max-height:24em;margin:0}"
                "#similarity li{margin:.3em 0}</style>")


def _code(e: Entry, lines: tuple[int, int], lang: str) -> Markup:
    first, last = max(0, lines[0]), min(len(e.lines) - 1, lines[1])
    shown = e.lines[first:min(last, first + LINES_SHOWN - 1) + 1]
    text = "\n".join(f"{x.number:4}  {x.text}" for x in shown)
    if last - first + 1 > len(shown):
        text += "\n" + t(lang, "html_sim_more", count=last - first + 1 - len(shown))
    return html('<pre>{}</pre>', text)


def _run(p: Pair, r: Run, lang: str) -> Markup:
    return (html('<table class="run" data-tokens="{}"><thead><tr>'
                 '<th>{}: {}</th><th>{}: {}</th>'
                 '</tr></thead><tbody><tr><td>{}</td><td>{}</td></tr>'
                 '</tbody></table>'
                 '<p class="note">{}</p>',
                 r.tokens, p.a.name, where(p.a, r.a), p.b.name, where(p.b, r.b),
                 _code(p.a, r.a, lang), _code(p.b, r.b, lang),
                 t(lang, 'html_sim_run_tokens', tokens=r.tokens)))


def _pair(p: Pair, lang: str) -> Markup:
    head = t(lang, "html_sim_pair", a=p.a.name, b=p.b.name, percent=_fmt(p.percent))
    detail = t(lang, "html_sim_exact") if p.exact else \
        t(lang, "html_sim_shares", a=p.a.name, b=p.b.name, percent_a=_fmt(p.percent_a), percent_b=_fmt(p.percent_b))
    if p.runs:
        r = p.runs[0]
        detail += " " + t(lang, "html_sim_longest", tokens=r.tokens, where_a=where(p.a, r.a), where_b=where(p.b, r.b))
    return (html('<li class="pair" data-a="{}" data-b="{}" data-percent="{}" '
                 'data-exact="{}"><details><summary><b>{}</b> '
                 '<span class="note">{}</span></summary>',
                 p.a.name, p.b.name, _fmt(p.percent), 'yes' if p.exact else 'no', head, detail)
            + join(_run(p, r, lang) for r in p.runs) + Markup('</details></li>'))


def section_html(report: Report, lang: str, base: str | None) -> list[Markup]:
    """The section of summary.html: the pairs, highest first, each opening
    onto the runs its routines share, side by side. Every value escaped."""
    th = _fmt(report.threshold)
    out = [_STYLE, Markup('<section id="similarity">'), html('<h2>{}</h2>', t(lang, 'html_sim_title')),
           html('<p class="note">{}</p>',
                t(lang, 'html_sim_note', threshold=th, count=report.routines))]
    if base is not None:
        out.append(html('<p class="note" id="similarity-base">{}</p>',
                        t(lang, 'html_sim_base', file=base)))
    if report.problem is not None:
        out.append(html('<p class="note" id="similarity-problem">{}</p>',
                        t(lang, 'sim_' + report.problem)))
    if not report.pairs:
        out.append(html('<p class="note" id="similarity-none">{}</p>',
                        t(lang, 'html_sim_none', threshold=th)))
    else:
        out += [Markup('<ol id="similar-pairs">'), *(_pair(p, lang) for p in report.pairs), Markup('</ol>')]
    return out + [Markup('</section>')]
