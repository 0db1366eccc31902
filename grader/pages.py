"""The grader's two pages: RESULTS/summary.html, the class at a glance for the
instructor, and RESULTS/NAME/feedback.html, what one student may see. Both
are single files that need nothing else: the charts are inline SVG drawn
here and the pass rates a table, the table's sort and the placing of the
names beside the speedups' points are a few lines of inline script, and a
content security policy forbids the browser every request, so a page
opened from a copy of RESULTS shows the same, offline, and leaks nothing.

Every figure is also in an attribute (data-count, data-v, ...), so that a
script, or a test in a real browser, reads the page as a person sees it.
"""

from __future__ import annotations

import urllib.parse
from typing import Sequence

from grader import results, scoring
from grader.markup import Markup, escape, html, join
from grader.changes import CHANGED, NEW, Change, shown_time
from grader.messages import t
from judge.routine_check import states

SPEEDUP_LIMIT = 1.5
BINS = 10

_CSP = Markup("default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
              "img-src data:; form-action 'none'; base-uri 'none'")
# A colour for each state of judge/routine_check/states.json, and for each routine's.
_COLOR = {"pass": "#2e7d32", "fail": "#c62828", "skip": "#757575", "not_judged": "#ef6c00",
          "not_checked": "#757575", "not_applicable": "#757575",
          "incomplete": "#ef6c00",
          "pending": "#9e9e9e"}
_MARK = {**states.MARK, "": ""}

_STYLE = Markup("""
body{font-family:system-ui,sans-serif;margin:1.5em;color:#222;max-width:80em}
h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.6em}
ul.counts{list-style:none;padding:0;display:flex;gap:1.5em;flex-wrap:wrap}
ul.counts b{font-size:1.6em;display:block}
svg{max-width:100%;height:auto}
svg text{font-size:11px;fill:#333}
svg text.label{font-size:9px;visibility:hidden}
svg text.label.placed{visibility:visible}
svg line.leader{stroke:#999;stroke-width:.7}
table{border-collapse:collapse;font-size:.9em}
th,td{border:1px solid #ccc;padding:.25em .45em;text-align:left;vertical-align:top}
th{background:#f3f3f3}
#table th{cursor:pointer}
#table th.crit{text-align:center;min-width:1.4em}
#criteria-chart th,#criteria-chart td{border:0;background:none;font-weight:normal;font-size:.85em;padding:.15em .4em}
#criteria-chart th{text-align:right}
.rate{display:block;width:20em;max-width:40vw;height:1.1em;background:#f1c9c9}
.rate span{display:block;height:100%;background:#2e7d32}
ol.key{columns:3 16em;font-size:.85em;padding-left:2.2em}
ul.legend{list-style:none;padding:0;display:flex;gap:1.2em;flex-wrap:wrap;font-size:.9em}
.dot{display:inline-block;width:.7em;height:.7em;border-radius:50%;margin-right:.35em}
td.pass{color:#2e7d32}td.fail{color:#c62828;font-weight:bold}td.skip{color:#757575}td.not_judged{color:#ef6c00}td.not_checked{color:#757575}td.not_applicable{color:#757575}
td.num{text-align:right}
tr.pending td{color:#888;font-style:italic}
pre{white-space:pre-wrap;background:#f6f6f6;padding:.5em;font-size:.85em;max-height:30em;overflow:auto}
.note{color:#555;font-size:.9em}
.change{font-size:.8em;padding:0 .3em;margin-left:.4em;border-radius:.3em;background:#fff3c4;color:#5d4300;white-space:nowrap}
""")

# Sorts the class table by the column a header names: on a click, or by the
# page's address (#sort=score, #sort=-score for descending), so that a sorted
# view can be bookmarked or shared.
_SORT_SCRIPT = Markup("""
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
""")

# Puts each point's name beside its point, where it overlaps no other text
# and no point and stays inside the chart, measured as this browser draws it
# in its own fonts. When the near places are taken it tries places further
# out, with a line back to the point; a name that finds no place stays
# hidden, and the point's tooltip and the table still name it. The points
# drawn last, on top (the failing ones), get their places first.
_LABEL_SCRIPT = Markup("""
(function(){
var svg=document.getElementById('speedup-chart');if(!svg)return;
var vb=svg.viewBox.baseVal,at=svg.getBoundingClientRect();
var kx=vb.width/at.width,ky=vb.height/at.height,boxes=[],leaders=[];
function box(e,text){var r=e.getBoundingClientRect();
  return {x:(r.left-at.left)*kx,y:(r.top-at.top)*ky,w:r.width*kx,h:r.height*ky,text:text};}
function meet(a,b){return a.x<b.x+b.w+1&&b.x<a.x+a.w+1&&a.y<b.y+b.h+1&&b.y<a.y+a.h+1;}
function cuts(s,b){
  var t0=0,t1=1,dx=s[2]-s[0],dy=s[3]-s[1];
  var p=[-dx,dx,-dy,dy],q=[s[0]-b.x,b.x+b.w-s[0],s[1]-b.y,b.y+b.h-s[1]];
  for(var i=0;i<4;i++){
    if(p[i]===0){if(q[i]<0)return false;continue;}
    var r=q[i]/p[i];
    if(p[i]<0){if(r>t1)return false;if(r>t0)t0=r;}else{if(r<t0)return false;if(r<t1)t1=r;}
  }
  return true;
}
function free(b,line){
  if(b.x<1||b.y<1||b.x+b.w>vb.width-1||b.y+b.h>vb.height-1)return false;
  for(var i=0;i<boxes.length;i++){
    if(meet(b,boxes[i])||(line&&boxes[i].text&&cuts(line,boxes[i])))return false;}
  for(var i=0;i<leaders.length;i++)if(cuts(leaders[i],b))return false;
  return true;
}
var fixed=svg.querySelectorAll('text:not(.label),circle');
for(var i=0;i<fixed.length;i++)boxes.push(box(fixed[i],fixed[i].tagName==='text'));
var dirs=[[1,0],[-1,0],[0,-1],[0,1],[1,-1],[-1,-1],[1,1],[-1,1]];
var points=svg.querySelectorAll('g.point');
for(var p=points.length-1;p>=0;p--){
  var c=points[p].querySelector('circle'),t=points[p].querySelector('text.label');
  if(!c||!t)continue;
  var cx=c.cx.baseVal.value,cy=c.cy.baseVal.value,r=c.r.baseVal.value;
  t.setAttribute('x','0');t.setAttribute('y','0');
  var bb=t.getBBox(),w=bb.width,h=bb.height,spot=null,line=null;
  for(var k=0;k<5&&!spot;k++){
    var d=r+2+k*14;
    for(var j=0;j<dirs.length&&!spot;j++){
      var dx=dirs[j][0],dy=dirs[j][1];
      var b={x:dx>0?cx+d:dx<0?cx-d-w:cx-w/2,y:dy>0?cy+d:dy<0?cy-d-h:cy-h/2,w:w,h:h,text:true};
      var px=Math.min(Math.max(cx,b.x),b.x+w),py=Math.min(Math.max(cy,b.y),b.y+h);
      var len=Math.sqrt((px-cx)*(px-cx)+(py-cy)*(py-cy));
      var s=len>r+6?[cx+(px-cx)*r/len,cy+(py-cy)*r/len,px,py]:null;
      if(free(b,s)){spot=b;line=s;}
    }
  }
  if(!spot)continue;
  t.setAttribute('x',(spot.x-bb.x).toFixed(1));t.setAttribute('y',(spot.y-bb.y).toFixed(1));
  t.classList.add('placed');boxes.push(spot);
  if(line){
    var l=document.createElementNS(svg.namespaceURI,'line');
    l.setAttribute('class','leader');
    l.setAttribute('x1',line[0].toFixed(1));l.setAttribute('y1',line[1].toFixed(1));
    l.setAttribute('x2',line[2].toFixed(1));l.setAttribute('y2',line[3].toFixed(1));
    points[p].insertBefore(l,t);leaders.push(line);
  }
}
})();
""")


def _page(lang: str, title: str, body: list[Markup], script: Markup = Markup("")) -> str:
    """The page of TITLE in LANG: BODY's lines, then SCRIPT, the page's own."""
    head = [Markup('<!DOCTYPE html>'), html('<html lang="{}">', lang), Markup('<head>'),
            Markup('<meta charset="utf-8">'),
            html('<meta http-equiv="Content-Security-Policy" content="{}">', _CSP),
            Markup('<meta name="viewport" content="width=device-width, initial-scale=1">'),
            html('<title>{}</title>', title), html('<style>{}</style>', _STYLE), Markup('</head>'),
            Markup('<body>')]
    tail = [html('<script>{}</script>', script)] if script else []
    return join(head + body + tail + [Markup('</body>'), Markup('</html>')], "\n") + "\n"


def _graded(verdicts: list[results.Verdict]) -> list[results.Verdict]:
    return [v for v in verdicts if not scoring.is_pending(v)]


# ---------------------------------------------------------------- the class

def _counts(verdicts: list[results.Verdict], lang: str) -> list[Markup]:
    n = results.counts(verdicts)
    items = [html('<li><b data-count="{}">{}</b>{}</li>', k, n[k], t(lang, 'count_' + k))
             for k in ("routines", "passed", "failed", "incomplete", "pending")]
    return [Markup('<ul class="counts" id="counts">'), *items, Markup('</ul>')]


def histogram(scores: list[float], total: float) -> list[int]:
    """How many SCORES fall in each of BINS equal parts of 0 ... TOTAL, the
    last part holding TOTAL itself."""
    bins = [0] * BINS
    for s in scores:
        i = int(s / total * BINS) if total > 0 else 0
        bins[min(max(i, 0), BINS - 1)] += 1
    return bins


def _histogram(verdicts: list[results.Verdict], points: dict[str, float], lang: str) -> list[Markup]:
    total = sum(points.values())
    scores = [scoring.score(v, points)[0] for v in _graded(verdicts)]
    bins = histogram(scores, total)
    w, h, left, right, bottom, top = 560, 210, 30, 30, 40, 20
    bw = (w - left - right) / BINS
    peak = max(bins + [1])
    out = [html('<svg id="histogram-chart" width="{}" height="{}" viewBox="0 0 {} {}" role="img">',
                w, h, w, h),
           html('<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#444"/>',
                left, h - bottom, w - right, h - bottom)]
    # The edges of the bars, not each bar's range, go under the axis: a
    # range of two numbers would not fit under its bar once the points
    # possible run to hundreds or halves.
    for i in range(BINS + 1):
        edge = results.fmt_points(round(total * i / BINS, 1))
        out.append(html('<text x="{:.1f}" y="{}" text-anchor="middle">{}</text>',
                        left + i * bw, h - bottom + 14, edge))
    for i, count in enumerate(bins):
        lo, hi = total * i / BINS, total * (i + 1) / BINS
        bh = (h - bottom - top) * count / peak
        x, y = left + i * bw, h - bottom - bh
        label = f"{results.fmt_points(round(lo, 1))}–{results.fmt_points(round(hi, 1))}"
        out += [html('<g class="bar" data-count="{}" data-from="{:g}" data-to="{:g}">',
                     count, lo, hi),
                html('<rect x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" fill="#1565c0">'
                     '<title>{}: {}</title></rect>',
                     x + 2, y, bw - 4, bh, label, count),
                html('<text x="{:.1f}" y="{:.1f}" text-anchor="middle">{}</text>',
                     x + bw / 2, y - 4, count if count else ''),
                Markup('</g>')]
    out.append(Markup('</svg>'))
    return [html('<h2>{}</h2>', t(lang, 'html_histogram')),
            html('<p class="note">{}</p>',
                 t(lang, 'html_histogram_note', total=results.fmt_points(total))),
            *out]


def criterion_rates(verdicts: list[results.Verdict], criteria: Sequence[str]) -> list[tuple[str, int, int]]:
    """(criterion, routines that passed or skipped it, routines graded), the
    least passed first, ties in the order of the report. A criterion not
    judged is not passed. CRITERIA are the judge's, in its order."""
    graded = _graded(verdicts)
    rows = []
    for c in criteria:
        passes = sum(1 for v in graded
                     if scoring.earns(scoring.statuses(v).get(c, "fail")))
        rows.append((c, passes, len(graded)))
    return sorted(rows, key=lambda r: (r[1] - r[2], list(criteria).index(r[0])))


def _criteria(verdicts: list[results.Verdict], points: dict[str, float], lang: str) -> list[Markup]:
    # A table rather than a drawing: the browser gives each name the room
    # it takes in its own font, however long the name is in the language.
    out = [Markup('<table id="criteria-chart">'), Markup('<tbody>')]
    for c, ok, of in criterion_rates(verdicts, list(points)):
        share = ok / of if of else 0.0
        out.append(html('<tr class="criterion" data-id="{}" data-passed="{}" data-of="{}">'
                        '<th>{}</th>'
                        '<td><span class="rate"><span style="width:{:.1f}%"></span></span></td>'
                        '<td>{}</td></tr>',
                        c, ok, of, results.criterion_name(c, lang), 100 * share,
                        t(lang, 'html_criteria_bar', passed=ok, of=of)))
    out += [Markup('</tbody>'), Markup('</table>')]
    return [html('<h2>{}</h2>', t(lang, 'html_criteria')), *out]


def _speedups(verdicts: list[results.Verdict], lang: str) -> list[Markup]:
    pts = [(v["routine"], float(v["speedup_own"]), float(v["speedup_ref"]), scoring.state(v))
           for v in _graded(verdicts)
           if v.get("speedup_own") is not None and v.get("speedup_ref") is not None]
    head = [html('<h2>{}</h2>', t(lang, 'html_speedups')),
            html('<p class="note">{}</p>', t(lang, 'html_speedups_note', limit=SPEEDUP_LIMIT))]
    if not pts:
        return head + [html('<p class="note" id="no-speedups">{}</p>',
                            t(lang, 'html_speedups_none'))]
    top = max([2.0] + [max(a, b) for _, a, b, _ in pts]) * 1.08
    w = h = 520
    left, bottom, pad = 50, 45, 15
    span = w - left - pad
    sx = lambda x: left + span * max(0.0, x) / top
    sy = lambda y: h - bottom - (h - bottom - pad) * max(0.0, y) / top
    out = [html('<svg id="speedup-chart" width="{}" height="{}" viewBox="0 0 {} {}" role="img">',
                w, h, w, h),
           html('<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#444"/>',
                left, h - bottom, w - pad, h - bottom),
           html('<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="#444"/>',
                left, pad, left, h - bottom)]
    step = 1 if top <= 10 else 2 if top <= 20 else 5
    k = 0
    while k <= top:
        out += [html('<text x="{:.1f}" y="{}" text-anchor="middle">{}</text>',
                     sx(k), h - bottom + 14, k),
                html('<text x="{}" y="{:.1f}" text-anchor="end">{}</text>', left - 6, sy(k) + 4, k)]
        k += step
    out += [html('<line class="limit" x1="{:.1f}" y1="{}" x2="{:.1f}" '
                 'y2="{}" stroke="#c62828" stroke-dasharray="5,4"/>',
                 sx(SPEEDUP_LIMIT), pad, sx(SPEEDUP_LIMIT), h - bottom),
            html('<line class="limit" x1="{}" y1="{:.1f}" x2="{}" '
                 'y2="{:.1f}" stroke="#c62828" stroke-dasharray="5,4"/>',
                 left, sy(SPEEDUP_LIMIT), w - pad, sy(SPEEDUP_LIMIT)),
            html('<text x="{}" y="{}" text-anchor="middle">{}</text>',
                 left + span / 2, h - 8, t(lang, 'html_axis_own')),
            html('<text transform="translate(14,{}) rotate(-90)" text-anchor="middle">'
                 '{}</text>',
                 (h - bottom) / 2, t(lang, 'html_axis_ref'))]
    # A point takes its routine's colour, as the table's state: a routine
    # fast enough may still fail, and the lines already show the speed. The
    # failing are drawn last, so that a passing point never hides one.
    order = {"pass": 0, "incomplete": 1, "fail": 2}
    for name, own, ref, st in sorted(pts, key=lambda p: order[p[3]]):
        x, y = sx(own), sy(ref)
        tip = f"{name}: {own:.2f}, {ref:.2f} ({t(lang, 'state_' + st)})"
        out += [html('<g class="point" data-routine="{}" data-own="{:.2f}" data-ref="{:.2f}" '
                     'data-state="{}">',
                     name, own, ref, st), html('<title>{}</title>', tip),
                html('<circle cx="{:.1f}" cy="{:.1f}" r="4" fill="{}" fill-opacity="0.85" '
                     'stroke="#fff" stroke-width="0.8"/>',
                     x, y, _COLOR[st]),
                html('<text class="label" x="{:.1f}" y="{:.1f}">{}</text>', x + 6, y - 5, name), Markup('</g>')]
    out.append(Markup('</svg>'))
    shown = [st for st in ("pass", "fail", "incomplete") if any(p[3] == st for p in pts)]
    out += [Markup('<ul class="legend" id="speedup-legend">'),
            *(html('<li data-state="{}"><span class="dot" style="background:{}"></span>'
                   '{}</li>',
                   st, _COLOR[st], t(lang, 'state_' + st)) for st in shown), Markup('</ul>')]
    # Those whose timed part never ran, apart from those whose timed part
    # ran and measured no two speedups (a hang, a wrong answer there).
    unmeasured = [v for v in _graded(verdicts)
                  if v.get("speedup_own") is None or v.get("speedup_ref") is None]
    untimed = sum(1 for v in unmeasured if not results.timed(v))
    notes = ([t(lang, "html_speedups_missing", count=untimed)] if untimed else []) + \
        ([t(lang, "html_speedups_unmeasured", count=len(unmeasured) - untimed)]
         if len(unmeasured) > untimed else [])
    if notes:
        out.append(html('<p class="note" id="no-speedups">{}</p>', ' '.join(notes)))
    return head + out


def feedback_href(v: results.Verdict) -> str:
    """The link from the summary to V's page, relative to RESULTS."""
    return urllib.parse.quote(v["safe"]) + "/feedback.html"


def _change(v: results.Verdict, marks: dict[str, Change], lang: str) -> Markup:
    """The mark of a routine new or changed since the last run, with its
    file's time, for its name's cell ('' for the others)."""
    c = marks.get(v["safe"])
    if c is None:
        return Markup("")
    when = shown_time(c.mtime)
    return (html(' <span class="change {}" data-change="{}" data-time="{}" '
                 'title="{}">{} {}</span>',
                 c.kind, c.kind, when, t(lang, 'html_file_time', time=when),
                 t(lang, 'html_' + c.kind), when))


def _changes_note(marks: dict[str, Change], lang: str) -> list[Markup]:
    if not marks:
        return []
    kinds = [c.kind for c in marks.values()]
    return [html('<p class="note" id="changes">{}</p>',
                 t(lang, 'html_changes_note', new=kinds.count(NEW), changed=kinds.count(CHANGED)))]


def _table(verdicts: list[results.Verdict], points: dict[str, float], lang: str,
           marks: dict[str, Change] | None = None) -> list[Markup]:
    cols = ([("routine", "text", t(lang, "table_routine"), ""), ("state", "text", t(lang, "table_state"), ""),
             ("score", "num", t(lang, "table_score"), "")]
            + [(c, "text", str(i), "crit") for i, c in enumerate(points, 1)]
            + [("speedup_own", "num", t(lang, "col_speedup_own"), ""),
               ("speedup_ref", "num", t(lang, "col_speedup_ref"), ""),
               ("program_speedup", "num", t(lang, "col_program_speedup"), ""),
               ("first_failure", "text", t(lang, "col_first_failure"), "")])
    head = join(html('<th data-key="{}" data-type="{}"', k, ty)
                + (html(' class="{}" title="{}"', q, results.criterion_name(k, lang)) if q else "")
                + html('>{}</th>', label) for k, ty, label, q in cols)
    # The criteria's columns are headed by their numbers, the names listed
    # above: a name written along its narrow column would make the header
    # as tall as the longest name is long.
    key = [html('<li data-key="{}">{}</li>', c, results.criterion_name(c, lang)) for c in points]
    out = [html('<h2>{}</h2>', t(lang, 'html_table')), Markup('<ol class="key" id="criteria-key">'),
           *key, Markup('</ol>'),
           html('<p class="note">{}</p>', t(lang, 'html_sort_hint')), *_changes_note(marks or {}, lang),
           Markup('<table id="table">'), html('<thead><tr>{}</tr></thead>', head), Markup('<tbody>')]
    for i, v in enumerate(verdicts):
        st = scoring.state(v)
        mark = _change(v, marks or {}, lang)
        if st == "pending":
            name = html('<td data-v="{}">{}{}</td>', v['routine'], v['routine'], mark)
        else:
            name = (html('<td data-v="{}"><a href="{}">'
                         '{}</a>{}</td>',
                         v['routine'], feedback_href(v), v['routine'], mark))
        cells = [name, html('<td data-v="{}">{}</td>', st, t(lang, 'state_' + st))]
        got = "" if st == "pending" else results.fmt_points(scoring.score(v, points)[0])
        cells.append(html('<td class="num" data-v="{}">{}</td>', got, got))
        crit = scoring.statuses(v)
        for c in points:
            s = crit.get(c, "") if st != "pending" else ""
            word = t(lang, "result_" + s) if s else ""
            cells.append(html('<td class="{}" data-v="{}" title="{}">{}</td>',
                              s, s, word, _MARK[s]))
        for k in ("speedup_own", "speedup_ref", "program_speedup"):
            x = results.fmt_speedup(v.get(k))
            cells.append(html('<td class="num" data-v="{}">{}</td>', x, x))
        first = results.first_failure(v) if st != "pending" else ""
        cells.append(html('<td data-v="{}">{}</td>', first, first))
        out.append(html('<tr class="{}" data-i="{}">', st, i) + join(cells) + Markup('</tr>'))
    out += [Markup('</tbody>'), Markup('</table>')]
    return out


def summary_html(verdicts: list[results.Verdict], points: dict[str, float], lang: str,
                 marks: dict[str, Change] | None = None, sections: Sequence[Markup] = ()) -> str:
    """The class on one page: the counts, the histogram of the scores, each
    criterion's pass rate, every routine's speedups against the 1.5 line, and
    the table, sortable, each routine linked to its page; those of MARKS
    marked new or changed since the last run, with their file's time; then
    SECTIONS, HTML made elsewhere with grader/markup.py, such as the routines
    that look alike. Every value is escaped (grader/markup.py)."""
    title = t(lang, "html_summary_title")
    body = [html('<h1>{}</h1>', title), *_counts(verdicts, lang), *_histogram(verdicts, points, lang),
            *_criteria(verdicts, points, lang), *_speedups(verdicts, lang), *_table(verdicts, points, lang, marks),
            *sections]
    return _page(lang, title, body, _SORT_SCRIPT + _LABEL_SCRIPT)


# ---------------------------------------------------------------- one student

def feedback_html(v: results.Verdict, points: dict[str, float], lang: str) -> str:
    """What V's student may see: the summary sentence, each criterion with its
    sentence, points and supporting text, the speedups, and, when it was
    timed, the seed to replay. Nothing of the instructor's machine: no path, no build log."""
    title = t(lang, "html_feedback_title", name=v["routine"])
    body = [html('<h1>{}</h1>', title),
            html('<p id="summary">{}</p>', results.student_output(v, points, lang)),
            Markup('<table id="criteria">'),
            html('<thead><tr><th>#</th><th>{}</th><th>{}</th><th>{}</th><th>{}</th></tr></thead>',
                 t(lang, 'fb_criterion'), t(lang, 'fb_result'), t(lang, 'fb_points'),
                 t(lang, 'fb_detail')), Markup('<tbody>')]
    for i, c in enumerate(v["criteria"], 1):
        s = c["status"]
        log = results.student_log(c) if s != "pass" else ""
        detail = escape(results.test_output(c, lang, v))
        if log:
            detail += html('<details><summary>{}</summary><pre>{}</pre></details>',
                           t(lang, 'fb_support'), log)
        body.append(html('<tr class="{}" data-id="{}"><td>{}</td><td>{}</td><td class="{}">{} {}</td>'
                         '<td class="num">{} / {}</td><td>{}</td></tr>',
                         s, c['id'], i, results.criterion_name(c['id'], lang), s, _MARK[s],
                         t(lang, 'result_' + s),
                         results.fmt_points(scoring.criterion_score(c, points)),
                         results.fmt_points(points[c['id']]), detail))
    body += [Markup('</tbody>'), Markup('</table>')]
    speeds = [(k, v.get(k)) for k in ("speedup_own", "speedup_ref", "program_speedup") if v.get(k) is not None]
    if speeds:
        body += [html('<h2>{}</h2>', t(lang, 'fb_speedups')), Markup('<ul id="speedups">')]
        body += [html('<li data-key="{}" data-v="{}">{}</li>',
                      k, results.fmt_speedup(x), t(lang, 'fb_' + k, value=results.fmt_speedup(x)))
                 for k, x in speeds]
        body.append(Markup('</ul>'))
    if results.replay(v, lang):
        body.append(html('<p id="seed" data-seed="{}">{}</p>', v['seed'], results.replay(v, lang)))
    return _page(lang, title, body)
