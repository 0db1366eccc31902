"""Every value on the grader's pages is escaped unless the code marked it as
HTML (grader/markup.py): a class whose student's name, judge's sentence,
supporting text and seed hold a script, and a copy report whose routines'
names do, made into every page the grader writes (summary.html with its
similarity section, each feedback.html), read back with Python's own HTML
parser: only the page's own scripts, and each hostile value back whole as
text or as the attribute it was put in."""

from __future__ import annotations

import html.parser
import unittest

from grader import pages, results, similarity_report
from grader.changes import NEW, Change
from grader.markup import Markup, escape, html as fill, join
from grader.similarity import Entry, Line, Pair, Report, Run
from grader.points import load
from grader.tests.gradelib import CRITERIA, fake_table

HOSTILE = 'Eve<script>alert("x")</script>&\'<marquee onclick=1>'
SENTENCE = "Wrong answer.</td><script>alert(2)</script> And more."


class Parsed(html.parser.HTMLParser):
    """Each script element's place, and every attribute value and text, as a
    browser reads them back."""

    def __init__(self, page: str) -> None:
        super().__init__(convert_charrefs=True)
        self.scripts = 0
        self.tags: set[str] = set()
        self.values: list[str] = []
        self.feed(page)

    def handle_starttag(self, tag: str, attrs: list[tuple[str, str | None]]) -> None:
        self.tags.add(tag)
        self.scripts += tag == "script"
        self.values += [v for _, v in attrs if v is not None]

    def handle_data(self, data: str) -> None:
        self.values.append(data)


def hostile_verdict(name: str) -> results.Verdict:
    crit = [{"id": c, "status": "fail" if c == "answers" else "pass",
             "sentence": SENTENCE + HOSTILE if c == "answers" else None,
             "log": "log " + HOSTILE if c == "answers" else ""} for c in CRITERIA]
    return {"routine": name, "student": name, "safe": name, "sha256": "0" * 64, "lang": "en",
            "judge_id": "j", "complete": True, "criteria": crit, "speedup_own": 2.0,
            "speedup_ref": 1.8, "program_speedup": 1.9, "execution_time": 3.0,
            "seed": HOSTILE}


def hostile_report() -> Report:
    def entry(name: str) -> Entry:
        return Entry(name, "x", ["x"], [Line(HOSTILE + ".cpp", 1, HOSTILE)])

    return Report([Pair(entry(HOSTILE), entry(HOSTILE + "2"), 90.0, 90.0, False,
                        [Run(40, (0, 0), (0, 0))])], threshold=60.0, routines=2)


class Markup_(unittest.TestCase):
    def test_values_are_escaped_and_markup_is_kept(self) -> None:
        cases = [  # what is made, what it must be
            (escape('<a href="x">&\''), "&lt;a href=&quot;x&quot;&gt;&amp;&#x27;"),
            (escape(Markup("<b>")), "<b>"),
            (escape("bad\x00"), "bad\ufffd"),
            (fill('<td data-v="{}">{:.1f}</td>', '"><x', 2.25), '<td data-v="&quot;&gt;&lt;x">2.2</td>'),
            (fill("<p>{}{}</p>", Markup("<i>a</i>"), "<i>"), "<p><i>a</i>&lt;i&gt;</p>"),
            (join(["<x>", Markup("<y>")], "\n"), "&lt;x&gt;\n<y>"),
            (Markup("<p>") + "<q>", "<p>&lt;q&gt;"),
            ("<q>" + Markup("<p>"), "&lt;q&gt;<p>"),
        ]
        for made, want in cases:
            with self.subTest(want=want):
                self.assertIsInstance(made, Markup)
                self.assertEqual(made, want)


class EveryPage(unittest.TestCase):
    def test_a_script_in_a_name_or_a_sentence_stays_text_on_every_page(self) -> None:
        points = load(fake_table(), None)
        verdicts = [hostile_verdict(HOSTILE), hostile_verdict("Ana")]
        marks = {HOSTILE: Change(kind=NEW, mtime=0.0)}
        section = similarity_report.section_html(hostile_report(), "en", HOSTILE)
        made = [("summary.html", pages.summary_html(verdicts, points, lang, marks, section), 1)
                for lang in ("en", "es")]
        made += [(f"feedback.html of {v['routine']}", pages.feedback_html(v, points, lang), 0)
                 for v in verdicts for lang in ("en", "es")]
        for what, page, scripts in made:
            with self.subTest(page=what):
                got = Parsed(page)
                self.assertEqual(got.scripts, scripts)
                self.assertNotIn("<script>alert", page)
                self.assertNotIn("marquee", got.tags)
                self.assertTrue(any(HOSTILE in v for v in got.values))
        summary = Parsed(made[0][1])
        self.assertIn(HOSTILE, summary.values)          # the name, whole, as its cell's value
        feedback = Parsed(made[2][1])
        self.assertTrue(any(SENTENCE in v for v in feedback.values))


if __name__ == "__main__":
    unittest.main()
