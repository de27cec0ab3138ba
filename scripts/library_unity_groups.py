#!/usr/bin/env python3
"""Writes cmake/library_unity_groups.cmake: the sources of each library folder that compile
together in one unity batch (qv_library, cmake/QvLibrary.cmake).

A library's sources share its headers, so a batch parses them and emits their inline code
once. Two sources may share a batch only when neither has a name of its own that the other
declares or so much as mentions: a name of its own is one of internal linkage (in an anonymous
namespace, static, a namespace-scope variable or type), a macro it defines, or a function of a
named namespace that no header declares (in a batch another source's call could reach it as an
overload). Functions a header declares and member definitions ("Class::Method") are the same
entity in every source, so calling them across a batch is what the library does anyway.
Sources that include a heavy header (gemmi, RapidJSON) stay alone: they are the slowest units
already and would make one long batch. Sources listed nowhere compile alone, so a new source
never breaks the build; re-run this script (and build) to batch it as well.

Usage: scripts/library_unity_groups.py [--exclude FILE...]   (FILE relative to the top)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_unity_groups import KEYWORDS, TOKEN, strip  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(TOP, "cmake", "library_unity_groups.cmake")
# The library folders (qv_library), bottom layer first; python/ builds its own way.
FOLDERS = [
    "foundation", "chem/model", "chem/perception", "chem/smiles", "fp/core", "fp/descriptors",
    "fp/sources", "fp/mordred", "records", "grids", "classicfp", "chem/depict", "chem/formats",
    "chem/binary", "chem/structure", "chem/screens", "dataflow",
]
BATCH = 8
LINES = 3000  # at most this many source lines a batch, so that batches stay of one size
HEAVY = re.compile(r'#include\s*[<"](gemmi/|rapidjson/)')
# Sources whose batch the scan cannot vouch for. g++ warns (-Wsubobject-linkage) of a class
# or lambda with a member of an anonymous-namespace type when the definition is in an included
# file, as every source of a batch is.
ALONE = {
    "chem/binary/torsion_compression.cpp",
    "dataflow/record.cpp",
}
IDENT = re.compile(r"[A-Za-z_]\w*$")


def header_names():
    """Every identifier of the project's headers: the names a function of a named namespace
    may have and still be the one entity every source sees."""
    found = set()
    for folder in FOLDERS:
        for root, _dirs, files in os.walk(os.path.join(TOP, folder)):
            for name in files:
                if name.endswith(".h"):
                    text = open(os.path.join(root, name), encoding="utf-8", errors="replace").read()
                    found |= set(re.findall(r"[A-Za-z_]\w*", strip(text)))
    return found


def own_names(path, shared):
    """The names of the source's own (see above), at namespace scope."""
    raw = open(path, encoding="utf-8", errors="replace").read()
    own = set(re.findall(r"^\s*#\s*define\s+([A-Za-z_]\w*)", raw, flags=re.M))
    tokens = TOKEN.findall(strip(raw))
    stack = []  # "ns", "anon" or "other" per open brace
    statement = []
    parens = 0
    captured = False
    for tok in tokens:
        at_ns = all(kind != "other" for kind in stack)
        anon = "anon" in stack
        if tok == "{":
            kind = "other"
            if at_ns and statement == ["namespace"]:
                kind = "anon"
            elif at_ns and statement and statement[0] in ("namespace", "inline", "extern") and \
                    "(" not in statement and "=" not in statement:
                kind = "ns"  # a named namespace, or extern "C"
            elif at_ns and not captured and parens == 0:
                head = [t for t in statement if IDENT.match(t)]
                for k, t in enumerate(head):
                    if t in ("struct", "class", "enum", "union") and k + 1 < len(head):
                        nxt = head[k + 1] if head[k + 1] != "class" else (head[k + 2] if k + 2 < len(head) else "")
                        if nxt and nxt not in KEYWORDS:
                            own.add(nxt)
                        break
                else:
                    idents = [t for t in head if t not in KEYWORDS]
                    if idents:
                        own.add(idents[-1])  # a variable with a braced initialiser
            stack.append(kind)
            statement, parens, captured = [], 0, False
            continue
        if tok == "}":
            if stack:
                stack.pop()
            statement, parens, captured = [], 0, False
            continue
        if not at_ns:
            continue
        if tok == ";":
            if not captured and statement:
                head = [t for t in statement if IDENT.match(t)]
                if head and head[0] == "using" and len(head) > 1 and head[1] != "namespace":
                    own.add(head[1] if "=" in statement else head[-1])
                elif head and head[0] not in ("using", "namespace", "friend", "template", "extern") \
                        and "(" not in statement:
                    idents = [t for t in head if t not in KEYWORDS]
                    if idents:
                        own.add(idents[-1])
            statement, parens, captured = [], 0, False
            continue
        if tok == "(":
            if parens == 0 and not captured:
                last = statement[-1] if statement else ""
                before = statement[-2] if len(statement) > 1 else ""
                if IDENT.match(last) and last not in KEYWORDS:
                    member = before == "::"
                    static = "static" in statement
                    if anon or static or (not member and last not in shared):
                        own.add(last)
                    captured = True
            parens += 1
        elif tok == ")":
            parens -= 1
        elif tok in ("=", "[") and parens == 0 and not captured and \
                not (tok == "[" and (not statement or statement[-1] in ("[", "]"))):  # [[attributes]]
            head = [t for t in statement if IDENT.match(t)]
            if head and head[0] == "namespace":
                pass
            elif head and head[0] == "using" and len(head) > 1:
                own.add(head[1])
            elif head and head[-1] not in KEYWORDS:
                own.add(head[-1])
            captured = True
        statement.append(tok)
    own.discard("")
    return own


def mentioned(path):
    return set(re.findall(r"[A-Za-z_]\w*", strip(open(path, encoding="utf-8", errors="replace").read())))


def main():
    exclude = set(sys.argv[sys.argv.index("--exclude") + 1:]) if "--exclude" in sys.argv else set()
    exclude |= ALONE
    shared = header_names()
    lines = ["# Generated by scripts/library_unity_groups.py: the library sources that compile",
             "# together, one batch per line (paths from the top). Sources listed nowhere compile",
             "# alone.",
             "set(qv_library_unity_groups"]
    batched = total = 0
    for folder in FOLDERS:
        sources = sorted(f for f in os.listdir(os.path.join(TOP, folder)) if f.endswith(".cpp"))
        total += len(sources)
        groups = []  # (own names, mentioned names, lines, members)
        for source in sources:
            rel = folder + "/" + source
            path = os.path.join(TOP, rel)
            text = open(path, encoding="utf-8", errors="replace").read()
            if rel in exclude or HEAVY.search(text):
                continue
            own, names, size = own_names(path, shared), mentioned(path), text.count("\n")
            for group in groups:
                if len(group[3]) < BATCH and group[2] + size <= LINES and \
                        not (group[0] & names) and not (own & group[1]):
                    group[0].update(own)
                    group[1].update(names)
                    group[3].append(source)
                    group[2] += size
                    break
            else:
                groups.append([set(own), set(names), size, [source]])
        for group in groups:
            if len(group[3]) > 1:
                batched += len(group[3])
                lines.append('  "' + " ".join(folder + "/" + m for m in group[3]) + '"')
    lines.append(")")
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("%d of %d library sources in %d batches" % (batched, total, len(lines) - 5))


if __name__ == "__main__":
    main()
