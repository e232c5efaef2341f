#!/usr/bin/python3
"""Cuts the UI's font down to the glyphs the game can show, for the browser build.

    web_font.py --font DejaVuSans.ttf --content content/ --text "Level 0123456789-" --out subset.ttf

The texts are every "text" string in the content's JSON files, and each --text (what the code
formats itself). A character the font has no glyph for fails the build, naming the file and the
text, rather than leaving a hole in the page. The subset keeps only what stb_truetype reads: the
outlines, metrics and kerning, without hinting.
"""
import argparse
import json
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont


def content_texts(folder):
    """(where, text) for every "text" string in the folder's JSON files, in a stable order."""
    found = []

    def walk(value, where):
        if isinstance(value, dict):
            for key, item in value.items():
                if key == "text" and isinstance(item, str):
                    found.append((where, item))
                else:
                    walk(item, where)
        elif isinstance(value, list):
            for item in value:
                walk(item, where)

    for file in sorted(Path(folder).rglob("*.json")):
        try:
            walk(json.loads(file.read_text(encoding="utf-8")), str(file.relative_to(folder)))
        except (ValueError, UnicodeDecodeError) as error:
            raise SystemExit(f"web_font.py: {file} cannot be read as JSON: {error}")
    return found


def shown_code_points(text):
    # A line break and other controls are layout, not glyphs.
    return {ord(c) for c in text if ord(c) >= 0x20}


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--font", required=True)
    parser.add_argument("--content", required=True)
    parser.add_argument("--text", action="append", default=[], help="a text the code formats")
    parser.add_argument("--out", required=True)
    args = parser.parse_args(argv)

    texts = content_texts(args.content) + [("the code's texts", t) for t in args.text]
    font = TTFont(args.font)
    mapped = font.getBestCmap()
    missing = []
    wanted = set()
    for where, text in texts:
        points = shown_code_points(text)
        wanted |= points
        for point in sorted(points - mapped.keys()):
            missing.append(f"{where}: {text!r} has {chr(point)!r} (U+{point:04X}), which "
                           f"{Path(args.font).name} has no glyph for")
    if missing:
        print("web_font.py: the UI cannot draw every text:\n  " + "\n  ".join(missing), file=sys.stderr)
        return 1

    options = subset.Options()
    options.hinting = False
    options.layout_features = ["kern"]
    options.drop_tables += ["FFTM"]  # a font editor's timestamps
    options.notdef_outline = True  # what a glyph the font lacks draws as
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(wanted))
    subsetter.subset(font)
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    font.save(out)

    # The written font, read back: the check is on what ships.
    lost = wanted - TTFont(out).getBestCmap().keys()
    if lost:
        print("web_font.py: the cut font lost " + ", ".join(f"U+{p:04X}" for p in sorted(lost)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
