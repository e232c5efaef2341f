#!/usr/bin/env python3
"""Copies the content for the browser's pack: every JSON file without its layout whitespace (the
page downloads it; designers edit the laid-out files), everything else as it is, the authors'
notes left out. A file that is not valid JSON fails here, naming it."""
import argparse, json, os, shutil, sys

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    for root, _, files in os.walk(args.content):
        rel = os.path.relpath(root, args.content)
        os.makedirs(os.path.join(args.out, rel), exist_ok=True)
        for name in files:
            if name == "README.md":
                continue
            src, dst = os.path.join(root, name), os.path.join(args.out, rel, name)
            if name.endswith(".json"):
                try:
                    with open(src, encoding="utf-8") as f:
                        value = json.load(f)
                except ValueError as e:
                    sys.exit("%s: %s" % (src, e))
                with open(dst, "w", encoding="utf-8") as f:
                    json.dump(value, f, ensure_ascii=False, separators=(",", ":"))
            else:
                shutil.copyfile(src, dst)
    # Beside the copy, not in it: the build's mark that the copy is whole.
    open(args.out.rstrip("/") + ".stamp", "w").close()

if __name__ == "__main__":
    main()
