# The grader's two pages: RESULTS/summary.html, the class at a glance for the
# instructor, and RESULTS/NAME/feedback.html, what one student may see. Both
# are single files that need nothing else: the charts are inline SVG drawn
# here, the table's sort is a few lines of inline script, and a content
# security policy forbids the browser every request, so a page opened from a
# copy of RESULTS shows the same, offline, and leaks nothing.
#
# Every figure is also in an attribute (data-count, data-v, ...), so that a
# script, or a test in a real browser, reads the page as a person sees it.
from __future__ import annotations

import html
import urllib.parse
from typing import Any, Sequence

from grader import results
from grader.messages import t

SPEEDUP_LIMIT = 1.5
BINS = 10

_CSP = ("default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
        "img-src data:; form-action 'none'; base-uri 'none'")
_COLOR = {"pass": "#2e7d32", "fail": "#c62828", "skip": "#757575", "not_judged": "#ef6c00",
          "not_checked": "#757575",
          "incomplete": "#ef6c00",
          "pending": "#9e9e9e"}
_MARK = {"pass": "✔", "fail": "✘", "skip": "–", "not_judged": "?", "not_checked": "·", "": ""}

_STYLE = """
body{font-family:system-ui,sans-serif;margin:1.5em;color:#222;max-width:80em}
h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.6em}
ul.counts{list-style:none;padding:0;display:flex;gap:1.5em;flex-wrap:wrap}
ul.counts b{font-size:1.6em;display:block}
svg text{font-size:11px;fill:#333}
table{border-collapse:collapse;font-size:.9em}
th,td{border:1px solid #ccc;padding:.25em .45em;text-align:left;vertical-align:top}
th{background:#f3f3f3}
#table th{cursor:pointer}
#table th.crit{writing-mode:vertical-rl;transform:rotate(180deg);font-weight:normal}
td.pass{color:#2e7d32}td.fail{color:#c62828;font-weight:bold}td.skip{color:#757575}td.not_judged{color:#ef6c00}td.not_checked{color:#757575}
td.num{text-align:right}
tr.pending td{color:#888;font-style:italic}
pre{white-space:pre-wrap;background:#f6f6f6;padding:.5em;font-size:.85em;max-height:30em;overflow:auto}
.note{color:#555;font-size:.9em}
"""

# Sorts the class table by the column a header names: on a click, or by the
# page's address (#sort=score, #sort=-score for descending), so that a sorted
# view can be bookmarked or shared.
_SORT_SCRIPT = """
(function(){
var table=document.getElementById('table');if(!table)return;
var heads=table.tHead.rows[0].cells;
function sort(key,desc){
  var col=-1;for(var i=0;i<heads.length;i++)if(heads[i].dataset.key===key)col=i;
  if(col<0)return;
  var num=heads[col].dataset.type==='num',body=table.tBodies[0];
  var rows=Array.prototype.slice.call(body.rows);
  rows.sort(function(a,b){
    var x=a.cells[col].dataset.v,y=b.cells[col].dataset.v,r;
    if(num){
      if(x===''&&y==='')r=0;
      else if(x===''||y==='')return x===''?1:-1;
      else r=parseFloat(x)-parseFloat(y);
    }else r=x.localeCompare(y);
    if(desc)r=-r;
    return r!==0?r:parseInt(a.dataset.i,10)-parseInt(b.dataset.i,10);
  });
  rows.forEach(function(r){body.appendChild(r);});
  table.dataset.sorted=(desc?'-':'')+key;
}
function fromHash(){
  var m=/^#sort=(-?)(.+)$/.exec(location.hash);
  if(m)sort(decodeURIComponent(m[2]),m[1]==='-');
}
for(var i=0;i<heads.length;i++)heads[i].addEventListener('click',function(){
  var k=this.dataset.key,now=table.dataset.sorted;
  location.hash='sort='+(now===k?'-':'')+encodeURIComponent(k);
});
window.addEventListener('hashchange',fromHash);
fromHash();
})();
"""


def _e(text: Any) -> str:
    return html.escape(results.clean(str(text)), quote=True)


def _page(lang: str, title: str, body: list[str], script: str = "") -> str:
    head = ['<!DOCTYPE html>', f'<html lang="{_e(lang)}">', '<head>', '<meta charset="utf-8">',
            f'<meta http-equiv="Content-Security-Policy" content="{_CSP}">',
            '<meta name="viewport" content="width=device-width, initial-scale=1">',
            f'<title>{_e(title)}</title>', f'<style>{_STYLE}</style>', '</head>', '<body>']
    tail = [f'<script>{script}</script>'] if script else []
    return "\n".join(head + body + tail + ['</body>', '</html>']) + "\n"


def _graded(verdicts: list[results.Verdict]) -> list[results.Verdict]:
    return [v for v in verdicts if not results.is_pending(v)]


# ---------------------------------------------------------------- the class

def _counts(verdicts: list[results.Verdict], lang: str) -> list[str]:
    n = results.counts(verdicts)
    items = [f'<li><b data-count="{k}">{n[k]}</b>{_e(t(lang, "count_" + k))}</li>'
             for k in ("routines", "passed", "failed", "incomplete", "pending")]
    return ['<ul class="counts" id="counts">', *items, '</ul>']


def histogram(scores: list[float], total: float) -> list[int]:
    """How many SCORES fall in each of BINS equal parts of 0 ... TOTAL, the
    last part holding TOTAL itself."""
    bins = [0] * BINS
    for s in scores:
        i = int(s / total * BINS) if total > 0 else 0
        bins[min(max(i, 0), BINS - 1)] += 1
    return bins


def _histogram(verdicts: list[results.Verdict], points: dict[str, float], lang: str) -> list[str]:
    total = sum(points.values())
    scores = [results.score(v, points)[0] for v in _graded(verdicts)]
    bins = histogram(scores, total)
    w, h, left, bottom, top = 560, 210, 30, 40, 20
    bw = (w - left - 10) / BINS
    peak = max(bins + [1])
    out = [f'<svg id="histogram-chart" width="{w}" height="{h}" viewBox="0 0 {w} {h}" role="img">',
           f'<line x1="{left}" y1="{h - bottom}" x2="{w - 10}" y2="{h - bottom}" stroke="#444"/>']
    for i, count in enumerate(bins):
        lo, hi = total * i / BINS, total * (i + 1) / BINS
        bh = (h - bottom - top) * count / peak
        x, y = left + i * bw, h - bottom - bh
        label = f"{results.fmt_points(round(lo, 1))}–{results.fmt_points(round(hi, 1))}"
        out += [f'<g class="bar" data-count="{count}" data-from="{lo:g}" data-to="{hi:g}">',
                f'<rect x="{x + 2:.1f}" y="{y:.1f}" width="{bw - 4:.1f}" height="{bh:.1f}" fill="#1565c0">'
                f'<title>{_e(label)}: {count}</title></rect>',
                f'<text x="{x + bw / 2:.1f}" y="{y - 4:.1f}" text-anchor="middle">{count if count else ""}</text>',
                f'<text x="{x + bw / 2:.1f}" y="{h - bottom + 14}" text-anchor="middle">{_e(label)}</text>',
                '</g>']
    out.append('</svg>')
    return [f'<h2>{_e(t(lang, "html_histogram"))}</h2>',
            f'<p class="note">{_e(t(lang, "html_histogram_note", total=results.fmt_points(total)))}</p>',
            *out]


def criterion_rates(verdicts: list[results.Verdict], criteria: Sequence[str]) -> list[tuple[str, int, int]]:
    """(criterion, routines that passed or skipped it, routines graded), the
    least passed first, ties in the order of the report. A criterion not
    judged is not passed. CRITERIA are the judge's, in its order."""
    graded = _graded(verdicts)
    rows = []
    for c in criteria:
        passes = sum(1 for v in graded
                     if results.earns(results.statuses(v).get(c, "fail")))
        rows.append((c, passes, len(graded)))
    return sorted(rows, key=lambda r: (r[1] - r[2], list(criteria).index(r[0])))


def _criteria(verdicts: list[results.Verdict], points: dict[str, float], lang: str) -> list[str]:
    rows = criterion_rates(verdicts, list(points))
    label_w, bar_w, row_h = 300, 300, 22
    h = row_h * len(rows) + 10
    out = [f'<svg id="criteria-chart" width="{label_w + bar_w + 90}" height="{h}" role="img">']
    for i, (c, ok, of) in enumerate(rows):
        y = 5 + i * row_h
        share = ok / of if of else 0.0
        out += [f'<g class="criterion" data-id="{c}" data-passed="{ok}" data-of="{of}">',
                f'<text x="{label_w - 6}" y="{y + 14}" text-anchor="end">{_e(results.criterion_name(c, lang))}</text>',
                f'<rect x="{label_w}" y="{y + 2}" width="{bar_w}" height="{row_h - 6}" fill="#f1c9c9"/>',
                f'<rect x="{label_w}" y="{y + 2}" width="{bar_w * share:.1f}" height="{row_h - 6}" fill="#2e7d32"/>',
                f'<text x="{label_w + bar_w + 6}" y="{y + 14}">{_e(t(lang, "html_criteria_bar", passed=ok, of=of))}</text>',
                '</g>']
    out.append('</svg>')
    return [f'<h2>{_e(t(lang, "html_criteria"))}</h2>', *out]


def _speedups(verdicts: list[results.Verdict], lang: str) -> list[str]:
    pts = [(v["routine"], float(v["speedup_own"]), float(v["speedup_ref"]))
           for v in _graded(verdicts)
           if v.get("speedup_own") is not None and v.get("speedup_ref") is not None]
    head = [f'<h2>{_e(t(lang, "html_speedups"))}</h2>',
            f'<p class="note">{_e(t(lang, "html_speedups_note", limit=SPEEDUP_LIMIT))}</p>']
    if not pts:
        return head + [f'<p class="note" id="no-speedups">{_e(t(lang, "html_speedups_none"))}</p>']
    top = max([2.0] + [max(a, b) for _, a, b in pts]) * 1.08
    w = h = 520
    left, bottom, pad = 50, 45, 15
    span = w - left - pad
    sx = lambda x: left + span * max(0.0, x) / top
    sy = lambda y: h - bottom - (h - bottom - pad) * max(0.0, y) / top
    out = [f'<svg id="speedup-chart" width="{w}" height="{h}" viewBox="0 0 {w} {h}" role="img">',
           f'<line x1="{left}" y1="{h - bottom}" x2="{w - pad}" y2="{h - bottom}" stroke="#444"/>',
           f'<line x1="{left}" y1="{pad}" x2="{left}" y2="{h - bottom}" stroke="#444"/>']
    step = 1 if top <= 10 else 2 if top <= 20 else 5
    k = 0
    while k <= top:
        out += [f'<text x="{sx(k):.1f}" y="{h - bottom + 14}" text-anchor="middle">{k}</text>',
                f'<text x="{left - 6}" y="{sy(k) + 4:.1f}" text-anchor="end">{k}</text>']
        k += step
    out += [f'<line class="limit" x1="{sx(SPEEDUP_LIMIT):.1f}" y1="{pad}" x2="{sx(SPEEDUP_LIMIT):.1f}" '
            f'y2="{h - bottom}" stroke="#c62828" stroke-dasharray="5,4"/>',
            f'<line class="limit" x1="{left}" y1="{sy(SPEEDUP_LIMIT):.1f}" x2="{w - pad}" '
            f'y2="{sy(SPEEDUP_LIMIT):.1f}" stroke="#c62828" stroke-dasharray="5,4"/>',
            f'<text x="{left + span / 2}" y="{h - 8}" text-anchor="middle">{_e(t(lang, "html_axis_own"))}</text>',
            f'<text transform="translate(14,{(h - bottom) / 2}) rotate(-90)" text-anchor="middle">'
            f'{_e(t(lang, "html_axis_ref"))}</text>']
    for name, own, ref in pts:
        ok = own >= SPEEDUP_LIMIT and ref >= SPEEDUP_LIMIT
        x, y = sx(own), sy(ref)
        tip = f"{name}: {own:.2f}, {ref:.2f}"
        out += [f'<g class="point" data-routine="{_e(name)}" data-own="{own:.2f}" data-ref="{ref:.2f}">',
                f'<circle cx="{x:.1f}" cy="{y:.1f}" r="4" fill="{_COLOR["pass" if ok else "fail"]}">'
                f'<title>{_e(tip)}</title></circle>',
                f'<text x="{x + 6:.1f}" y="{y - 5:.1f}" font-size="9">{_e(name[:24])}</text>', '</g>']
    out.append('</svg>')
    missing = len(_graded(verdicts)) - len(pts)
    if missing:
        out.append(f'<p class="note" id="no-speedups">{_e(t(lang, "html_speedups_missing", count=missing))}</p>')
    return head + out


def feedback_href(v: results.Verdict) -> str:
    """The link from the summary to V's page, relative to RESULTS."""
    return urllib.parse.quote(v["safe"]) + "/feedback.html"


def _table(verdicts: list[results.Verdict], points: dict[str, float], lang: str) -> list[str]:
    cols = ([("routine", "text", t(lang, "table_routine"), ""), ("state", "text", t(lang, "table_state"), ""),
             ("score", "num", t(lang, "table_score"), "")]
            + [(c, "text", results.criterion_name(c, lang), "crit") for c in points]
            + [("speedup_own", "num", t(lang, "col_speedup_own"), ""),
               ("speedup_ref", "num", t(lang, "col_speedup_ref"), ""),
               ("program_speedup", "num", t(lang, "col_program_speedup"), ""),
               ("first_failure", "text", t(lang, "col_first_failure"), "")])
    head = "".join(f'<th data-key="{k}" data-type="{ty}"{f" class={q}" if q else ""}>{_e(label)}</th>'
                   for k, ty, label, q in cols)
    out = [f'<h2>{_e(t(lang, "html_table"))}</h2>', f'<p class="note">{_e(t(lang, "html_sort_hint"))}</p>',
           '<table id="table">', f'<thead><tr>{head}</tr></thead>', '<tbody>']
    for i, v in enumerate(verdicts):
        st = results.state(v)
        if st == "pending":
            name = f'<td data-v="{_e(v["routine"])}">{_e(v["routine"])}</td>'
        else:
            name = (f'<td data-v="{_e(v["routine"])}"><a href="{_e(feedback_href(v))}">'
                    f'{_e(v["routine"])}</a></td>')
        cells = [name, f'<td data-v="{st}">{_e(t(lang, "state_" + st))}</td>']
        got = "" if st == "pending" else results.fmt_points(results.score(v, points)[0])
        cells.append(f'<td class="num" data-v="{got}">{got}</td>')
        crit = results.statuses(v)
        for c in points:
            s = crit.get(c, "") if st != "pending" else ""
            word = t(lang, "result_" + s) if s else ""
            cells.append(f'<td class="{s}" data-v="{s}" title="{_e(word)}">{_MARK[s]}</td>')
        for k in ("speedup_own", "speedup_ref", "program_speedup"):
            x = results.fmt_speedup(v.get(k))
            cells.append(f'<td class="num" data-v="{x}">{x}</td>')
        first = results.first_failure(v) if st != "pending" else ""
        cells.append(f'<td data-v="{_e(first)}">{_e(first)}</td>')
        out.append(f'<tr class="{st}" data-i="{i}">' + "".join(cells) + '</tr>')
    out += ['</tbody>', '</table>']
    return out


def summary_html(verdicts: list[results.Verdict], points: dict[str, float], lang: str) -> str:
    """The class on one page: the counts, the histogram of the scores, each
    criterion's pass rate, every routine's speedups against the 1.5 line, and
    the table, sortable, each routine linked to its page."""
    title = t(lang, "html_summary_title")
    body = [f'<h1>{_e(title)}</h1>', *_counts(verdicts, lang), *_histogram(verdicts, points, lang),
            *_criteria(verdicts, points, lang), *_speedups(verdicts, lang), *_table(verdicts, points, lang)]
    return _page(lang, title, body, _SORT_SCRIPT)


# ---------------------------------------------------------------- one student

def feedback_html(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    """What V's student may see: the summary sentence, each criterion with its
    sentence, points and supporting text, the speedups, and the seed to
    replay. Nothing of the instructor's machine: no path, no build log."""
    title = t(lang, "html_feedback_title", name=v["routine"])
    body = [f'<h1>{_e(title)}</h1>',
            f'<p id="summary">{_e(results.student_output(v, points, lang))}</p>',
            '<table id="criteria">',
            f'<thead><tr><th>#</th><th>{_e(t(lang, "fb_criterion"))}</th><th>{_e(t(lang, "fb_result"))}</th>'
            f'<th>{_e(t(lang, "fb_points"))}</th><th>{_e(t(lang, "fb_detail"))}</th></tr></thead>', '<tbody>']
    for i, c in enumerate(v["criteria"], 1):
        s = c["status"]
        log = results.student_log(c) if s != "pass" else ""
        detail = _e(results.test_output(c, lang, v))
        if log:
            detail += f'<details><summary>{_e(t(lang, "fb_support"))}</summary><pre>{_e(log)}</pre></details>'
        body.append(f'<tr class="{s}" data-id="{c["id"]}"><td>{i}</td>'
                    f'<td>{_e(results.criterion_name(c["id"], lang))}</td>'
                    f'<td class="{s}">{_MARK[s]} {_e(t(lang, "result_" + s))}</td>'
                    f'<td class="num">{results.fmt_points(results.criterion_score(c, points))} / '
                    f'{results.fmt_points(points[c["id"]])}</td><td>{detail}</td></tr>')
    body += ['</tbody>', '</table>']
    speeds = [(k, v.get(k)) for k in ("speedup_own", "speedup_ref", "program_speedup") if v.get(k) is not None]
    if speeds:
        body += [f'<h2>{_e(t(lang, "fb_speedups"))}</h2>', '<ul id="speedups">']
        body += [f'<li data-key="{k}" data-v="{results.fmt_speedup(x)}">'
                 f'{_e(t(lang, "fb_" + k, value=results.fmt_speedup(x)))}</li>' for k, x in speeds]
        body.append('</ul>')
    if results.replay(v, lang):
        body.append(f'<p id="seed" data-seed="{_e(v["seed"])}">{_e(results.replay(v, lang))}</p>')
    return _page(lang, title, body)
