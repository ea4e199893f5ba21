#!/usr/bin/env python3
"""Lists the longest function bodies of the given folders.

    tools/ci/longest-functions.py [-n COUNT] FOLDER...

Lengths are lines from a function's first line to its closing brace, as
universal-ctags reports them (lambdas count towards the function holding
them). Prints the COUNT longest (default 15), longest first.
"""
import argparse
import json
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-n", type=int, default=15)
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    files = []
    for folder in args.folders:
        for dirpath, _, filenames in os.walk(os.path.join(root, folder)):
            files += [os.path.relpath(os.path.join(dirpath, f), root)
                      for f in filenames if f.endswith((".cpp", ".cc", ".h"))]
    out = subprocess.run(["ctags", "--languages=C++", "--fields=+ne", "--output-format=json",
                          "-f", "-"] + sorted(files),
                         cwd=root, check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("kind") != "function" or "end" not in tag:
            continue
        name = tag["name"]
        if tag.get("scopeKind") in ("class", "struct"):
            name = tag["scope"] + "::" + name
        rows.append((tag["end"] - tag["line"] + 1, name, f'{tag["path"]}:{tag["line"]}'))
    rows.sort(key=lambda r: (-r[0], r[2]))
    for length, name, where in rows[:args.n]:
        print(f"{length:5d}  {name:50s} {where}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
