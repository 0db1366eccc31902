"""The grader's pages in a real browser: a small class graded with the fake
kit, its summary.html and one feedback.html loaded from file URLs in
headless Chromium, and the DOM that the browser holds once the page's script
has run read back: the counts, the histogram's bars, the speedup chart's
points, the table sorted as the address asks, the links as the results
say, and no request for anything outside RESULTS (Chromium's network log
holds every request it tried; the DOM's every address is checked too).
The page as it is drawn is measured too, in both languages and for a
crowded class made here: a copy of the summary with a script of the
test's that writes into the page the boxes the browser gave the charts'
texts, the criteria's names and the table's header, read back with the DOM.

The browser: BUSCAR_BROWSER, else chromium-headless-shell or chromium on
PATH. Without one the tests are skipped, unless BUSCAR_REQUIRE_BROWSER=1
(as CI sets), which makes a missing browser a failure.
"""

from __future__ import annotations

import html.parser
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse
from pathlib import Path
from typing import Any

from grader import pages
from grader.tests.gradelib import CRITERIA, make_class, run_grade

REQUIRED = os.environ.get("BUSCAR_REQUIRE_BROWSER") == "1"


def find_browser() -> str | None:
    named = os.environ.get("BUSCAR_BROWSER")
    if named:
        return named
    for name in ("chromium-headless-shell", "chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


BROWSER = find_browser()


class Element:
    def __init__(self, tag: str, attrs: dict[str, str]) -> None:
        self.tag, self.attrs, self.text = tag, attrs, ""


class Dom(html.parser.HTMLParser):
    """Every element of a page with its attributes, in document order, and
    the text directly inside it."""

    def __init__(self, text: str) -> None:
        super().__init__()
        self.all: list[Element] = []
        self.open: list[Element] = []
        self.feed(text)

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        e = Element(tag, {k: v or "" for k, v in attrs})
        self.all.append(e)
        if tag not in ("meta", "link", "br", "img", "input", "line", "rect", "circle"):
            self.open.append(e)

    def handle_endtag(self, tag: str) -> None:
        # The browser closes its SVG shapes (</circle>), which were never
        # opened here: such an end closes nothing.
        if any(e.tag == tag for e in self.open):
            while self.open.pop().tag != tag:
                pass

    def handle_data(self, data: str) -> None:
        if self.open:
            self.open[-1].text += data

    def find(self, tag: str, **attrs: str) -> list[Element]:
        return [e for e in self.all if e.tag == tag
                and all(e.attrs.get(k.replace("_", "-")) == v for k, v in attrs.items())]

    def having(self, attr: str) -> list[Element]:
        return [e for e in self.all if attr in e.attrs]


def load(url: str, work: Path) -> tuple[Dom, list[str]]:
    """The DOM of URL once its scripts ran, and the addresses of every
    network request the browser tried, with the network cut off."""
    netlog = work / f"net-{len(list(work.glob('net-*')))}.json"
    argv = [BROWSER or "chromium", "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={work / 'profile'}", "--virtual-time-budget=5000", "--window-size=1280,1000",
            "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
            f"--log-net-log={netlog}", "--dump-dom", url]
    if os.geteuid() == 0:
        argv.insert(1, "--no-sandbox")   # Chromium's own sandbox refuses root
    done = subprocess.run(argv, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    if done.returncode != 0 or "<html" not in done.stdout:
        raise AssertionError(f"{argv[0]} failed ({done.returncode}): {done.stderr[-2000:]}")
    requests: list[str] = []
    try:
        text = netlog.read_text(encoding="utf-8", errors="replace")
        for line in text.splitlines():
            requests += [u for u in _urls(line)]
    except OSError:
        pass
    return Dom(done.stdout), requests


def _urls(line: str) -> list[str]:
    out, key = [], '"url":"'
    i = line.find(key)
    while i >= 0:
        j = line.find('"', i + len(key))
        out.append(line[i + len(key):j])
        i = line.find(key, j)
    return out


# Measures, once the page's own scripts ran, the box of every text each
# chart shows, of each criterion's name in the pass rates, and of the
# table's header, and writes them as JSON into <pre id="measured">.
MEASURE = """<script>
window.addEventListener('load', function () {
  function box(e) { var b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; }
  function shown(e) { var s = getComputedStyle(e); return s.visibility === 'visible' && s.display !== 'none'; }
  var out = {charts: {}, names: [], width: document.documentElement.clientWidth};
  document.querySelectorAll('svg[id]').forEach(function (svg) {
    var texts = [];
    svg.querySelectorAll('text').forEach(function (t) {
      if (shown(t) && t.textContent.trim()) texts.push({text: t.textContent, box: box(t)});
    });
    out.charts[svg.id] = {box: box(svg), texts: texts};
  });
  var chart = document.getElementById('criteria-chart');
  out.criteria = box(chart);
  chart.querySelectorAll('tr.criterion > th').forEach(function (th) {
    out.names.push({text: th.textContent, box: box(th), clipped: th.scrollWidth > th.clientWidth});
  });
  var head = document.getElementById('table').tHead;
  out.head = box(head);
  out.font = parseFloat(getComputedStyle(head.rows[0].cells[0]).fontSize);
  var pre = document.createElement('pre');
  pre.id = 'measured';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
});
</script>"""

# The class: long, accented and similar names, several at one point, one
# whose speed passes though it fails, failing and passing, one not graded
# to the end, one not built.
CLASS: dict[str, str | bytes] = {  # routine, its fake directives
    "Ana.cpp": "// fake: own=5.1\n// fake: ref=4.8\n",
    "Bruno.cpp": "// fake: own=3.2\n// fake: ref=2.9\n",
    "Muñoz Pérez, José.cpp": "// fake: fail=answers\n// fake: own=2.5\n// fake: ref=2.2\n"
                             "// fake: log=the subset 0x7 <sums> to 3\n",
    "Muñoz Pérez, Josefina.cpp": "// fake: own=2.5\n// fake: ref=2.2\n",
    "Ñúñez Ibáñez.cpp": "// fake: own=2.51\n// fake: ref=2.21\n",
    "Zoë Østergård-Ærø.cpp": "// fake: fail=no_race\n// fake: own=2.49\n// fake: ref=2.19\n",
    "Fernández-Castañeda Villalobos, María de los Ángeles.cpp": "// fake: own=6.0\n// fake: ref=5.9\n",
    "Wide.cpp": "// fake: own=6.1\n// fake: ref=1.0\n",
    "Slow/buscar.cpp": "// fake: fail=parallelism\n// fake: own=1.1\n// fake: ref=0.9\n",
    "Lento también/buscar.cpp": "// fake: fail=parallelism\n// fake: own=1.12\n// fake: ref=0.91\n",
    "Ocupada.cpp": "// fake: unjudged=parallelism\n// fake: own=1.9\n// fake: ref=1.7\n",
    "broken.cpp": "// fake: compile=fail\n",
}
# Of these, the names whose points stand alone, with room for their name
# (to the left, for the last two, near the chart's right edge).
ALONE = ["Ana", "Bruno", "Fernández-Castañeda Villalobos, María de los Ángeles", "Wide"]
STATE = {"Muñoz Pérez, José": "fail", "Zoë Østergård-Ærø": "fail", "Slow": "fail", "Lento también": "fail",
         "Ocupada": "incomplete"}
COLOR = {"pass": "#2e7d32", "fail": "#c62828", "incomplete": "#ef6c00"}


@unittest.skipUnless(BROWSER or REQUIRED, "no browser (chromium-headless-shell or chromium) found; "
                     "apt-get install chromium-headless-shell, or set BUSCAR_BROWSER")
class InTheBrowser(unittest.TestCase):
    _tmp: tempfile.TemporaryDirectory[str]
    tmp: Path
    out: Path
    results: dict[str, Any]

    @classmethod
    def setUpClass(cls) -> None:
        if BROWSER is None:
            raise AssertionError("BUSCAR_REQUIRE_BROWSER=1 but no browser was found")
        cls._tmp = tempfile.TemporaryDirectory(prefix="grader-pages-")
        cls.tmp = Path(cls._tmp.name)
        subs = make_class(cls.tmp / "subs", CLASS)
        cls.out = cls.tmp / "RESULTS"
        for lang, out in (("en", cls.out), ("es", cls.tmp / "RESULTADOS")):
            done = run_grade(subs, out, "--no-sandbox", "--lang", lang, "--seed", "11")
            if done.returncode != 1:   # Ocupada is not graded to the end
                raise AssertionError(f"{done.returncode}: {done.stderr}")
        cls.results = {p.parent.name: json.loads(p.read_text(encoding="utf-8"))
                       for p in cls.out.glob("*/results.json")}

    @classmethod
    def tearDownClass(cls) -> None:
        cls._tmp.cleanup()

    def url(self, rel: str, fragment: str = "") -> str:
        return (self.out / rel).as_uri() + fragment

    def assert_stays_inside(self, dom: Dom, requests: list[str], page: Path) -> None:
        self.assertEqual(requests, [])
        csp = dom.find("meta", http_equiv="Content-Security-Policy")
        self.assertEqual(len(csp), 1)
        self.assertIn("default-src 'none'", csp[0].attrs["content"])
        for e in dom.all:
            for attr in ("src", "href", "action", "data", "xlink:href", "poster"):
                if attr not in e.attrs:
                    continue
                value = e.attrs[attr]
                with self.subTest(tag=e.tag, attr=attr, value=value):
                    self.assertEqual(urllib.parse.urlsplit(value).scheme, "")
                    target = (page.parent / urllib.parse.unquote(value)).resolve()
                    self.assertTrue(target.is_relative_to(self.out.resolve()), target)
                    self.assertTrue(target.is_file(), target)
        self.assertNotIn("http:", page.read_text(encoding="utf-8"))
        self.assertNotIn("https:", page.read_text(encoding="utf-8"))

    def test_summary(self) -> None:
        dom, requests = load(self.url("summary.html", "#sort=-score"), self.tmp)
        self.assert_stays_inside(dom, requests, self.out / "summary.html")
        counts = {e.attrs["data-count"]: int(e.text) for e in dom.find("b") if "data-count" in e.attrs}
        self.assertEqual(counts, {"routines": 12, "passed": 6, "failed": 5, "incomplete": 1, "pending": 0})
        bars = dom.find("g", **{"class": "bar"})
        self.assertEqual(len(bars), 10)
        self.assertEqual([int(b.attrs["data-count"]) for b in bars], [1, 0, 0, 0, 0, 0, 0, 0, 4, 7])
        points = dom.find("g", **{"class": "point"})
        graded = [name for name in self.names() if name != "broken"]   # broken has no speedups
        self.assertEqual(sorted(p.attrs["data-routine"] for p in points), sorted(graded))
        self.assertEqual({p.attrs["data-routine"]: p.attrs["data-own"] for p in points}["Slow"], "1.10")
        # Each point in its routine's colour, whatever its speed.
        for p in points:
            name = p.attrs["data-routine"]
            with self.subTest(point=name):
                self.assertEqual(p.attrs["data-state"], STATE.get(name, "pass"))
                fill = dom.all[dom.all.index(p) + 2]
                self.assertEqual((fill.tag, fill.attrs["fill"]), ("circle", COLOR[STATE.get(name, "pass")]))
        legend = [li.attrs["data-state"] for li in dom.find("li") if "data-state" in li.attrs]
        self.assertEqual(legend, ["pass", "fail", "incomplete"])
        self.assertIn(": 1.", dom.find("p", id="no-speedups")[0].text)
        crit = dom.find("tr", **{"class": "criterion"})
        self.assertEqual(len(crit), 12)
        self.assertEqual([(c.attrs["data-id"], c.attrs["data-passed"], c.attrs["data-of"]) for c in crit[:3]],
                         [("parallelism", "8", "12"), ("answers", "10", "12"), ("no_race", "10", "12")])
        # Sorted by the script, as the address asked: highest score first,
        # ties in the class's order.
        table = dom.find("table", id="table")[0]
        self.assertEqual(table.attrs.get("data-sorted"), "-score")
        rows = [e for e in dom.find("tr") if "data-i" in e.attrs]
        names = [self.row_name(dom, r) for r in rows]
        self.assertEqual(names, [*(n for n in self.names() if n not in STATE and n != "broken"),
                                 "Zoë Østergård-Ærø", "Muñoz Pérez, José", "Lento también", "Ocupada", "Slow",
                                 "broken"])
        # Each routine links to its own page, which its results.json matches.
        links = {a.text: a.attrs["href"] for a in dom.find("a")}
        self.assertEqual(sorted(links), sorted(names))
        for name, href in links.items():
            with self.subTest(link=name):
                folder = urllib.parse.unquote(href).split("/")[0]
                self.assertEqual(self.results[folder]["extra_data"]["verdict"]["routine"], name)
        dom, _ = load(self.url("summary.html", "#sort=routine"), self.tmp)
        rows = [e for e in dom.find("tr") if "data-i" in e.attrs]
        self.assertEqual([self.row_name(dom, r) for r in rows][:2], ["Ana", "broken"])

    def names(self) -> list[str]:
        """The class's routines, in the order of its table."""
        return [v["extra_data"]["verdict"]["routine"] for _, v in sorted(self.results.items())]

    def row_name(self, dom: Dom, row: Element) -> str:
        i = dom.all.index(row)
        return dom.all[i + 1].attrs["data-v"]

    def test_feedback(self) -> None:
        rel = urllib.parse.quote("Muñoz Pérez, José") + "/feedback.html"
        page = self.out / "Muñoz Pérez, José" / "feedback.html"
        dom, requests = load(self.out.as_uri() + "/" + rel, self.tmp)
        self.assert_stays_inside(dom, requests, page)
        g = self.results["Muñoz Pérez, José"]
        rows = [e for e in dom.find("tr") if "data-id" in e.attrs]
        self.assertEqual([r.attrs["data-id"] for r in rows], [t["tags"][0] for t in g["tests"]])
        self.assertEqual([r.attrs["class"] for r in rows],
                         ["fail" if t["status"] == "failed" else "pass" for t in g["tests"]])
        pre = dom.find("pre")
        self.assertEqual([p.text for p in pre], ["the subset 0x7 <sums> to 3"])
        self.assertEqual(dom.find("p", id="seed")[0].attrs["data-seed"], "11")
        speeds = {e.attrs["data-key"]: e.attrs["data-v"] for e in dom.find("li") if "data-key" in e.attrs}
        self.assertEqual(speeds, {"speedup_own": "2.50", "speedup_ref": "2.20", "program_speedup": "2.00"})
        self.assertNotIn(str(self.tmp), page.read_text(encoding="utf-8"))

    def test_no_seed_for_a_routine_never_timed(self) -> None:
        # A routine that did not build has a seed, but no measurement that it replays.
        self.assertEqual(self.results["broken"]["extra_data"]["verdict"]["seed"], 11)
        for out in (self.out, self.tmp / "RESULTADOS"):
            with self.subTest(out=out.name):
                dom, _ = load((out / "broken" / "feedback.html").as_uri(), self.tmp)
                self.assertEqual(dom.find("p", id="seed"), [])
                self.assertNotIn("BUSCAR_SEED", (out / "broken" / "feedback.html").read_text(encoding="utf-8"))
                self.assertNotIn("speedups", [e.attrs.get("id") for e in dom.all])

    def test_drawn(self) -> None:
        for lang, out in (("en", self.out), ("es", self.tmp / "RESULTADOS")):
            with self.subTest(lang=lang):
                self.check_drawn(self.measure(out), lang)

    def test_drawn_crowded(self) -> None:
        # Sixty long names in one small patch, passing and failing: more
        # names than the patch has room for, so that some must stay hidden.
        verdicts = []
        for i in range(60):
            status = "fail" if i % 3 == 0 else "pass"
            verdicts.append({
                "routine": f"Estudiante Número {i}, Apellidos Larguísimos", "safe": f"s{i}", "complete": True,
                "criteria": [{"id": c, "status": status if c == "answers" else "pass", "sentence": None}
                             for c in CRITERIA],
                "speedup_own": 2.5 + (i * 37 % 11) / 50, "speedup_ref": 2.2 + (i * 53 % 13) / 50,
                "program_speedup": 2.0, "seed": 1, "steps": {"timed": 1.0}})
        out = self.tmp / "crowded"
        out.mkdir(exist_ok=True)
        (out / "summary.html").write_text(pages.summary_html(verdicts, {c: 1.0 for c in CRITERIA}, "es"),
                                          encoding="utf-8")
        m = self.measure(out)
        self.check_texts(m)
        labels = [t["text"] for t in m["charts"]["speedup-chart"]["texts"] if t["text"].startswith("Estudiante")]
        self.assertGreater(len(labels), 3)
        self.assertLess(len(labels), 60)
        dom = Dom((out / "summary.html").read_text(encoding="utf-8"))
        tips = [e.text for e in dom.find("title") if e.text.startswith("Estudiante")]
        self.assertEqual(len(tips), 60)   # each point named by its tooltip, its label shown or not

    def measure(self, out: Path) -> dict:
        """The boxes MEASURE finds in a copy of OUT's summary.html."""
        page = (out / "summary.html").read_text(encoding="utf-8")
        copy = out / "summary-measured.html"
        copy.write_text(page.replace("</body>", MEASURE + "\n</body>"), encoding="utf-8")
        dom, _ = load(copy.as_uri(), self.tmp)
        found = dom.find("pre", id="measured")
        self.assertEqual(len(found), 1, "the measuring script did not run")
        return json.loads(found[0].text)

    def check_texts(self, m: dict) -> None:
        """Each chart's every text shown lies inside its chart, none over another."""
        for chart, drawn in m["charts"].items():
            texts = drawn["texts"]
            for i, a in enumerate(texts):
                with self.subTest(chart=chart, text=a["text"]):
                    self.assertTrue(inside(a["box"], drawn["box"]), (a, drawn["box"]))
                    for b in texts[i + 1:]:
                        self.assertFalse(overlap(a["box"], b["box"]), (a, b))

    def check_drawn(self, m: dict, lang: str) -> None:
        self.check_texts(m)
        self.assertEqual(set(m["charts"]), {"histogram-chart", "speedup-chart"})
        # Every name is the routine's whole name, and those standing alone
        # have room for theirs.
        labels = [t["text"] for t in m["charts"]["speedup-chart"]["texts"]]
        for name in ALONE:
            self.assertIn(name, labels)
        named = set(self.names()) & set(labels)
        self.assertGreaterEqual(len(named), len(ALONE) + 2)
        # The criteria's names, whole and on the page.
        self.assertEqual(len(m["names"]), 12)
        longest = max(m["names"], key=lambda n: len(n["text"]))
        self.assertIn(longest["text"], ("No memory error or undefined behaviour",
                                        "Sin errores de memoria ni comportamiento indefinido"))
        for n in m["names"]:
            with self.subTest(criterion=n["text"]):
                self.assertFalse(n["clipped"])
                self.assertTrue(inside(n["box"], m["criteria"]), (n, m["criteria"]))
                self.assertTrue(inside(n["box"], [0, 0, m["width"], float("inf")]), n)
        # The table's header: a few lines of its text, not a name on end.
        top, bottom = m["head"][1], m["head"][3]
        self.assertLess(bottom - top, 6 * m["font"], (lang, m["head"]))


def inside(a: list[float], b: list[float], slack: float = 0.5) -> bool:
    """Whether box A ([left, top, right, bottom]) lies within box B."""
    return a[0] >= b[0] - slack and a[1] >= b[1] - slack and a[2] <= b[2] + slack and a[3] <= b[3] + slack


def overlap(a: list[float], b: list[float], slack: float = 0.5) -> bool:
    """Whether boxes A and B share more than a sliver."""
    return min(a[2], b[2]) - max(a[0], b[0]) > slack and min(a[3], b[3]) - max(a[1], b[1]) > slack


if __name__ == "__main__":
    unittest.main()
