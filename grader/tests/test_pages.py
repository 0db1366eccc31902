# The grader's pages in a real browser: a small class graded with the fake
# kit, its summary.html and one feedback.html loaded from file URLs in
# headless Chromium, and the DOM that the browser holds once the page's script
# has run read back: the counts, the histogram's bars, the speedup chart's
# points, the table sorted as the address asks, the links as the results
# say, and no request for anything outside RESULTS (Chromium's network log
# holds every request it tried; the DOM's every address is checked too).
#
# The browser: BUSCAR_BROWSER, else chromium-headless-shell or chromium on
# PATH. Without one the tests are skipped, unless BUSCAR_REQUIRE_BROWSER=1
# (as CI sets), which makes a missing browser a failure.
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

from grader.tests.gradelib import make_class, run_grade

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
        while self.open:
            if self.open.pop().tag == tag:
                break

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
            f"--user-data-dir={work / 'profile'}", "--virtual-time-budget=5000",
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


CLASS = {  # routine, its fake directives
    "Ana.cpp": "// fake: own=5.1\n// fake: ref=4.8\n",
    "Bruno.cpp": "// fake: own=3.2\n// fake: ref=2.9\n",
    "Muñoz Pérez, José.cpp": "// fake: fail=answers\n// fake: own=2.5\n// fake: ref=2.2\n"
                             "// fake: log=the subset 0x7 <sums> to 3\n",
    "Slow/buscar.cpp": "// fake: fail=parallelism\n// fake: own=1.1\n// fake: ref=0.9\n",
    "broken.cpp": "// fake: compile=fail\n",
}


@unittest.skipUnless(BROWSER or REQUIRED, "no browser (chromium-headless-shell or chromium) found; "
                     "apt-get install chromium-headless-shell, or set BUSCAR_BROWSER")
class InTheBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        if BROWSER is None:
            raise AssertionError("BUSCAR_REQUIRE_BROWSER=1 but no browser was found")
        cls._tmp = tempfile.TemporaryDirectory(prefix="grader-pages-")
        cls.tmp = Path(cls._tmp.name)
        subs = make_class(cls.tmp / "subs", CLASS)
        cls.out = cls.tmp / "RESULTS"
        done = run_grade(subs, cls.out, "--no-sandbox", "--lang", "en", "--seed", "11")
        if done.returncode != 0:
            raise AssertionError(done.stderr)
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
        self.assertEqual(counts, {"routines": 5, "passed": 2, "failed": 3, "incomplete": 0, "pending": 0})
        bars = dom.find("g", **{"class": "bar"})
        self.assertEqual(len(bars), 10)
        self.assertEqual([int(b.attrs["data-count"]) for b in bars], [1, 0, 0, 0, 0, 0, 0, 1, 0, 3])
        points = dom.find("g", **{"class": "point"})
        self.assertEqual(sorted(p.attrs["data-routine"] for p in points),
                         ["Ana", "Bruno", "Muñoz Pérez, José", "Slow"])   # broken has no speedups
        self.assertEqual({p.attrs["data-routine"]: p.attrs["data-own"] for p in points}["Slow"], "1.10")
        self.assertIn(": 1.", dom.find("p", id="no-speedups")[0].text)
        crit = dom.find("g", **{"class": "criterion"})
        self.assertEqual(len(crit), 12)
        self.assertEqual([(c.attrs["data-passed"], c.attrs["data-of"]) for c in crit[:2]], [("3", "5"), ("3", "5")])
        self.assertEqual({c.attrs["data-id"] for c in crit[:2]}, {"answers", "parallelism"})
        # Sorted by the script, as the address asked: highest score first,
        # ties in the class's order.
        table = dom.find("table", id="table")[0]
        self.assertEqual(table.attrs.get("data-sorted"), "-score")
        rows = [e for e in dom.find("tr") if "data-i" in e.attrs]
        names = [self.row_name(dom, r) for r in rows]
        self.assertEqual(names, ["Ana", "Bruno", "Slow", "Muñoz Pérez, José", "broken"])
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


if __name__ == "__main__":
    unittest.main()
