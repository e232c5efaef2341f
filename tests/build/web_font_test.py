#!/usr/bin/python3
"""cmake/web_font.py on small content folders of its own, against Debian's DejaVu Sans: a text
with a glyph the font lacks fails the build and is named; the texts it can draw are all in the
cut font."""
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "cmake" / "web_font.py"
FONT = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")

try:
    from fontTools.ttLib import TTFont
except ImportError:
    TTFont = None


def ui(*texts):
    """A ui.json shaped like the shipped one: texts on components of nested objects."""
    return {"objects": [{"name": "Canvas", "children": [
        {"name": f"T{i}", "components": [{"type": "Text", "text": t}]} for i, t in enumerate(texts)]}]}


# name | files of the content folder | --text arguments | the failure it must name, or "" and
# the characters the cut font must have
CASES = [
    ("texts the font has", {"ui.json": ui("Level complete!", "Try again")}, ["Level 0123456789-"],
     "", "Level complete!Tryagn0123456789-"),
    ("a line break is layout, not a glyph", {"ui.json": ui("Bat the balls\ninto the cups.")}, [], "", "Bat.cups"),
    ("a text in ui.json", {"ui.json": ui("Tap", "Bonus \u6f22")}, [],
     "ui.json: 'Bonus \u6f22' has '\u6f22' (U+6F22), which DejaVuSans.ttf has no glyph for", ""),
    ("a text in a nested template",
     {"ui.json": ui("Tap"), "templates/parts/cup.json": {"label": [{"text": "\u0915"}]}}, [],
     "templates/parts/cup.json: '\u0915' has '\u0915' (U+0915)", ""),
    ("a text the code formats", {"ui.json": ui("Tap")}, ["Level \u0e01"],
     "the code's texts: 'Level \u0e01' has '\u0e01' (U+0E01)", ""),
    ("a file that is no JSON", {"ui.json": ui("Tap"), "levels.json": "{ not json"}, [],
     "levels.json cannot be read as JSON", ""),
]


@unittest.skipIf(TTFont is None or not FONT.exists(), "fonttools or DejaVu Sans is not installed")
class WebFontTest(unittest.TestCase):
    def run_case(self, files, texts, folder):
        content = Path(folder) / "content"
        for name, value in files.items():
            path = content / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(value if isinstance(value, str) else json.dumps(value), encoding="utf-8")
        out = Path(folder) / "out" / "font.ttf"
        args = [sys.executable, str(SCRIPT), "--font", str(FONT), "--content", str(content), "--out", str(out)]
        for text in texts:
            args += ["--text", text]
        return subprocess.run(args, capture_output=True, text=True), out

    def test_cases(self):
        for name, files, texts, failure, kept in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                result, out = self.run_case(files, texts, folder)
                if failure:
                    self.assertNotEqual(result.returncode, 0, result.stderr)
                    self.assertIn(failure, result.stderr)
                    self.assertFalse(out.exists(), "a font was written all the same")
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                cut = TTFont(out)
                cmap = cut.getBestCmap()
                self.assertLessEqual({ord(c) for c in kept}, cmap.keys())
                # Only what is shown: no stray alphabet rides along.
                self.assertNotIn(ord("Z"), cmap)
                self.assertTrue("GPOS" in cut or "kern" in cut, "the kerning was dropped")


if __name__ == "__main__":
    unittest.main()
