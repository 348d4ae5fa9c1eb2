#!/usr/bin/env python3
"""Checks the layers of docs/architecture.md against the tree.

A file belongs to the library of the deepest folder of the table that holds
it. Fails (exit 1, one line a fault) on a table whose "may use" goes round
in a circle, on a Qt include or a qt_*.h include in a file of a model
library, on an include of a library its row does not allow, and, given the
build's compile_commands.json, on a Qt include path in the compile flags of
a model library's file.

usage: check_layering.py [--root DIR] [--compile-commands FILE]
"""
import argparse
import json
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".inc")
QT_INCLUDE = re.compile(r'^\s*#\s*include\s*<(Q\w*|Qt\w*(/[^>]*)?|q\w+\.h)>')
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
QT_WRAPPER = re.compile(r'(^|/)qt_\w+\.h$')
QT_FLAG = re.compile(r'-(I|isystem)\s*\S*([Qq]t6|/Qt[A-Z]\w*)')


class Row:
    def __init__(self, library, folder, kind, uses):
        self.library = library
        self.folder = folder.rstrip("/")
        self.kind = kind
        self.uses = uses


def read_table(root):
    path = os.path.join(root, "docs", "architecture.md")
    rows = []
    inside = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "<!-- layers: begin -->" in line:
                inside = True
                continue
            if "<!-- layers: end -->" in line:
                break
            if not inside or not line.startswith("| `"):
                continue
            cells = [c.strip().replace("`", "") for c in line.strip().strip("|").split("|")]
            if len(cells) != 4:
                sys.exit(f"{path}: a layers row needs four cells: {line.strip()}")
            library, folder, kind, uses = cells
            if kind not in ("model", "qt", "program"):
                sys.exit(f"{path}: unknown kind '{kind}' of {library}")
            rows.append(Row(library, folder, kind, [u.strip() for u in uses.split(",") if u.strip()]))
    if not rows:
        sys.exit(f"{path}: no layers table between the markers")
    names = {r.library for r in rows}
    for r in rows:
        for u in r.uses:
            if u not in names:
                sys.exit(f"{path}: {r.library} may use '{u}', which has no row")
    return rows


def row_of(rows, relpath):
    """The row a file (path relative to the root) belongs to, or None: the
    row of the deepest folder that holds it, directly or in a subfolder."""
    folder = os.path.dirname(relpath)
    best = None
    for r in rows:
        if (folder + "/").startswith(r.folder + "/"):
            if best is None or len(r.folder) > len(best.folder):
                best = r
    return best


def check_circles(rows):
    """A fault for each library that its "may use" reaches again."""
    uses = {r.library: r.uses for r in rows}
    faults = []
    for start in uses:
        seen = set()
        todo = list(uses[start])
        while todo:
            lib = todo.pop()
            if lib == start:
                faults.append(f"docs/architecture.md: {start} may use itself through its layers")
                break
            if lib not in seen:
                seen.add(lib)
                todo.extend(uses.get(lib, []))
    return faults


def check_sources(root, rows):
    faults = []
    files = set()
    for r in rows:
        top = os.path.join(root, r.folder)
        for here, _, names in os.walk(top):
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    files.add(os.path.relpath(os.path.join(here, name), root).replace(os.sep, "/"))
    for rel in sorted(files):
        owner = row_of(rows, rel)
        if owner is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                where = f"{rel}:{number}"
                if owner.kind == "model" and QT_INCLUDE.match(line):
                    faults.append(f"{where}: Qt header in the model library {owner.library}: {line.strip()}")
                    continue
                m = QUOTED_INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if owner.kind == "model" and QT_WRAPPER.search(target):
                    faults.append(f"{where}: Qt header in the model library {owner.library}: {line.strip()}")
                    continue
                if "/" not in target:
                    continue  # a file beside it (generated tables, .inc)
                used = row_of(rows, target)
                if used is None:
                    if os.path.exists(os.path.join(root, target)):
                        faults.append(f"{where}: {target} belongs to no library of the layers table")
                    continue
                if used.library != owner.library and used.library not in owner.uses:
                    faults.append(f"{where}: {owner.library} may not use {used.library} ({target})")
    return faults


def check_compile_flags(root, rows, compile_commands):
    faults = []
    with open(compile_commands, encoding="utf-8") as f:
        entries = json.load(f)
    root = os.path.realpath(root)
    for e in entries:
        path = os.path.realpath(os.path.join(e.get("directory", ""), e["file"]))
        if not path.startswith(root + os.sep):
            continue
        owner = row_of(rows, os.path.relpath(path, root))
        if owner is None or owner.kind != "model":
            continue
        command = e.get("command") or " ".join(e.get("arguments", []))
        m = QT_FLAG.search(command)
        if m:
            faults.append(f"{os.path.relpath(path, root)}: Qt include path in the flags of {owner.library}: {m.group(0)}")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--compile-commands")
    args = parser.parse_args()
    rows = read_table(args.root)
    faults = check_circles(rows) + check_sources(args.root, rows)
    if args.compile_commands:
        faults += check_compile_flags(args.root, rows, args.compile_commands)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s); the layers are in docs/architecture.md")
        return 1
    print(f"layers hold: {len(rows)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
