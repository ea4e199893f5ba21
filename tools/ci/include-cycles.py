#!/usr/bin/env python3
"""Finds circles between the files of the given folders.

    tools/ci/include-cycles.py FOLDER...

A unit is a header and the source of the same name (X.h with X.cpp). Unit A
depends on unit B when a file of A includes a header of B, or when B's
source defines members of a class that A's header declares (a class spread
over several sources: its header needs them and they need its header).
Members are found with universal-ctags. Prints each circle (a strongly
connected group of two or more units) that touches a unit of the given
folders and exits 1 when there is one; 0 otherwise.
"""
import json
import os
import re
import subprocess
import sys
from collections import defaultdict

INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def unit(path):
    return os.path.splitext(path)[0]


def sources(root, folders):
    for folder in folders:
        for dirpath, _, filenames in os.walk(os.path.join(root, folder)):
            for fn in sorted(filenames):
                if fn.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, fn), root)


def ctags(root, files):
    out = subprocess.run(
        ["ctags", "--languages=C++", "--c++-kinds=+p", "--fields=+nKZ", "--output-format=json",
         "-f", "-"] + files,
        cwd=root, check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        try:
            yield json.loads(line)
        except json.JSONDecodeError:
            continue


def strongly_connected(graph):
    index, low, stack, on, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            groups.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in list(graph):
        if v not in index:
            visit(v)
    return groups


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    folders = [f.rstrip("/") for f in sys.argv[1:]]
    # Everything a unit of the folders can reach lies in engine/ or platform/
    # (and the folders' own tree); read those so circles through them show.
    scan = sorted(set(folders) | {"engine", "platform"})
    files = sorted(set(sources(root, scan)))
    known = set(files)
    graph = defaultdict(set)
    why = {}
    for rel in files:
        graph[unit(rel)]
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE_RE.match(line)
                if m and m.group(1) in known and unit(m.group(1)) != unit(rel):
                    graph[unit(rel)].add(unit(m.group(1)))
                    why.setdefault((unit(rel), unit(m.group(1))),
                                   f'{rel} includes "{m.group(1)}"')
    declared = {}  # class name -> header unit
    defined = defaultdict(set)  # class name -> source units defining members
    for tag in ctags(root, files):
        path, kind = tag.get("path", ""), tag.get("kind", "")
        if kind in ("class", "struct") and path.endswith((".h", ".hpp")):
            declared.setdefault(tag.get("scope", "") + "::" + tag["name"]
                                if tag.get("scope") else tag["name"], unit(path))
        if kind == "function" and path.endswith((".cpp", ".cc")) and \
                tag.get("scopeKind") in ("class", "struct"):
            defined[tag["scope"]].add(unit(path))
    for cls, units in defined.items():
        header = declared.get(cls)
        for u in units:
            if header and header != u:
                graph[header].add(u)
                why.setdefault((header, u), f"{u}.cpp defines members of {cls} ({header}.h)")
    circles = [g for g in strongly_connected(graph)
               if len(g) > 1 and any(u.startswith(tuple(f + "/" for f in folders)) for u in g)]
    for g in circles:
        print("circle: " + " <-> ".join(g))
        for a in g:
            for b in sorted(graph[a]):
                if b in g:
                    print(f"  {a} -> {b}: {why[(a, b)]}")
    if not circles:
        print(f"include-cycles: {len(graph)} units, no circle in {' '.join(folders)}")
    return 1 if circles else 0


if __name__ == "__main__":
    sys.exit(main())
