#!/usr/bin/env python3
"""Checks that every target includes project headers only from libraries it links.

    tools/ci/check-includes.py BUILD_DIR

Reads BUILD_DIR/quillot-link-map.tsv (written by cmake/Quillot.cmake when the
tree is configured: each target's type, sources and linked libraries) and the
#include "folder/.../Header.h" lines of the project's sources. A header belongs
to the libraries that have a source file in its folder; a file may include it
when one of the targets it is built into links one of those libraries, directly
or through their public dependencies. Headers of folders without a library
(declarations only) may be included by anyone.

Known exceptions are listed in tools/ci/include-exceptions.txt, one
"including-folder included-folder" pair per line, each with a comment saying
why. Exits 1 when a file includes a header of a library it does not link, and
prints each such pair of folders with one example.
"""
import os
import re
import sys
from collections import defaultdict

LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
SKIP_DIRS = {".git", "out", "docs"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
GENEX_RE = re.compile(r"^\$<(?:TARGET_NAME_IF_EXISTS|LINK_ONLY|BUILD_INTERFACE):(.*)>$")


def load_map(path, root):
    targets = {}
    for line in open(path, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 4:
            continue
        name, kind, sources, links = parts
        srcs = [os.path.relpath(s, root) for s in sources.split("|") if s]
        deps = []
        for d in links.split("|"):
            m = GENEX_RE.match(d)
            deps.append(m.group(1) if m else d)
        targets[name] = {"type": kind, "sources": srcs, "links": [d for d in deps if d]}
    return targets


def closure(targets, name, memo):
    if name in memo:
        return memo[name]
    memo[name] = {name}
    seen = {name}
    for dep in targets.get(name, {}).get("links", []):
        if dep in targets:
            seen |= closure(targets, dep, memo)
    memo[name] = seen
    return seen


def load_exceptions(path):
    pairs = set()
    if not os.path.exists(path):
        return pairs
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if line:
            a, b = line.split()
            pairs.add((a, b))
    return pairs


def is_build_dir(root, rel):
    return os.path.exists(os.path.join(root, rel, "CMakeCache.txt"))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    build = os.path.abspath(sys.argv[1])
    map_path = os.path.join(build, "quillot-link-map.tsv")
    if not os.path.exists(map_path):
        print(f"check-includes: {map_path} missing; configure the build first", file=sys.stderr)
        return 2
    targets = load_map(map_path, root)
    exceptions = load_exceptions(os.path.join(root, "tools", "ci", "include-exceptions.txt"))

    providers = defaultdict(set)      # folder -> libraries with a source there
    built_into = defaultdict(set)     # source file -> targets that compile it
    folder_targets = defaultdict(set)  # folder -> every target with a source there
    for name, t in targets.items():
        for s in t["sources"]:
            folder = os.path.dirname(s)
            built_into[s].add(name)
            folder_targets[folder].add(name)
            if t["type"] in LIBRARY_TYPES:
                providers[folder].add(name)

    def owners(rel):
        """Targets a file is built into: its own, else those of its folder or the nearest parent."""
        if built_into.get(rel):
            return built_into[rel]
        folder = os.path.dirname(rel)
        while folder:
            if folder_targets.get(folder):
                return folder_targets[folder]
            folder = os.path.dirname(folder)
        return set()

    memo = {}
    violations = {}
    used_exceptions = set()
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames
                       if d not in SKIP_DIRS and not is_build_dir(root, os.path.join(rel_dir, d))]
        for fn in filenames:
            if not fn.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, fn))
            mine = owners(rel)
            if not mine:
                continue
            reach = set()
            for t in mine:
                reach |= closure(targets, t, memo)
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE_RE.match(line)
                    if not m:
                        continue
                    folder = os.path.dirname(os.path.normpath(m.group(1)))
                    libs = providers.get(folder)
                    if not libs or folder == os.path.dirname(rel) or reach & libs:
                        continue
                    pair = (os.path.dirname(rel), folder)
                    if pair in exceptions:
                        used_exceptions.add(pair)
                        continue
                    violations.setdefault(pair, f"{rel}: #include \"{m.group(1)}\"")

    for pair in sorted(exceptions - used_exceptions):
        print(f"check-includes: exception {pair[0]} -> {pair[1]} is no longer needed")
    if violations:
        print("check-includes: headers of libraries that are not linked:")
        for (src, dst), example in sorted(violations.items()):
            print(f"  {src} -> {dst}   e.g. {example}")
        print("Link the library (quillot_library DEPS), move the code, or list the pair with "
              "its reason in tools/ci/include-exceptions.txt.")
        return 1
    print(f"check-includes: {len(targets)} targets, includes match their links")
    return 0


if __name__ == "__main__":
    sys.exit(main())
