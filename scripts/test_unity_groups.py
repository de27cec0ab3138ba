#!/usr/bin/env python3
"""Writes cmake/test_unity_groups.cmake: the test sources of each test folder that compile
together in one unity batch, at most eight to a batch, chosen so that no two sources of a
batch declare the same name at namespace scope (their helpers mostly live in anonymous
namespaces, where equal names would clash or, as overloads, be called across sources).
Sources listed nowhere compile alone, so a new test never breaks the build; re-run this
script (and check the build) to batch them as well.

Usage: scripts/test_unity_groups.py [--exclude FILE...]
"""
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(TOP, "tests")
OUT = os.path.join(TOP, "cmake", "test_unity_groups.cmake")
BATCH = 8
# Sources whose headers declare names other test headers declare too (the screen harness's
# ScreenQuery type and the setter tests' ScreenQuery function), which the scan does not tell.
ALONE = {
    "chem/screens/mdl_screen_creator_test.cpp",
    "chem/screens/molecule_screen_creator_test.cpp",
    "chem/screens/screen_digest_test.cpp",
    "chem/screens/screen_subset_harness_test.cpp",
    "chem/screens/smarts_screen_rdkit_test.cpp",
    # In a batch, g++ 12 inlines more of std::string's operator+ here and reports its known
    # false -Warray-bounds.
    "fp/sources/rdkit_descriptor_names_rdkit_test.cpp",
}

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\d[\w.']*|\S")
KEYWORDS = {
    "const", "constexpr", "static", "inline", "auto", "void", "bool", "char", "int", "unsigned",
    "long", "short", "double", "float", "signed", "typename", "template", "extern", "thread_local",
    "volatile", "operator", "std", "return", "noexcept", "override", "final", "explicit", "virtual",
}


def strip(text):
    """The source without comments, literals and preprocessor lines."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    return "\n".join(line for line in text.split("\n") if not line.lstrip().startswith("#"))


# Toolkit names (Qv...) that sources bring in with a using-declaration, and the qualified
# names they stand for.
using_decls = {}


def names(path):
    """Names declared at namespace scope: types, aliases, functions and variables. A
    using-declaration of a toolkit name goes to using_decls instead."""
    tokens = TOKEN.findall(strip(open(path, encoding="utf-8", errors="replace").read()))
    found = set()
    stack = []  # "ns" or "other" per open brace
    statement = []
    parens = 0
    captured = False
    for i, tok in enumerate(tokens):
        at_ns = all(kind == "ns" for kind in stack)
        if tok == "{":
            is_ns = len(statement) >= 1 and (statement[0] == "namespace" or
                                             (len(statement) >= 2 and statement[-2] == "namespace") or
                                             statement[-1:] == ["namespace"])
            if at_ns and not captured and parens == 0:
                head = [t for t in statement if re.match(r"[A-Za-z_]", t)]
                for k, t in enumerate(head):
                    if t in ("struct", "class", "enum", "union") and k + 1 < len(head):
                        nxt = head[k + 1] if head[k + 1] != "class" else (head[k + 2] if k + 2 < len(head) else "")
                        if nxt and nxt not in KEYWORDS:
                            found.add(nxt)
                        break
                else:
                    if not is_ns:
                        idents = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
                        if idents and idents[-1] not in KEYWORDS and not idents[-1].isupper():
                            found.add(idents[-1])
            stack.append("ns" if (at_ns and is_ns) else "other")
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
                head = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
                if head and head[0] == "using" and len(head) > 1 and head[1] != "namespace":
                    if "=" not in statement and head[-1].startswith("Qv") and len(head) > 2:
                        # using QvChem::QvAtomBase: a toolkit name, kept apart (see main)
                        using_decls.setdefault(head[-1], set()).add("::".join(head[1:]))
                    else:
                        found.add(head[1] if "=" in statement else head[-1])
                elif head and head[0] not in ("using", "namespace", "friend") and "(" not in statement:
                    idents = [t for t in head if t not in KEYWORDS]
                    if idents and not idents[-1].isupper():
                        found.add(idents[-1])
            statement, parens, captured = [], 0, False
            continue
        if tok == "(":
            if parens == 0 and not captured:
                prev = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
                last = statement[-1] if statement else ""
                if prev and re.match(r"[A-Za-z_]\w*$", last) and last not in KEYWORDS:
                    if not last.isupper() or len(last) < 3:
                        found.add(last)
                    captured = True
                elif last in ("=",):
                    pass
            parens += 1
        elif tok == ")":
            parens -= 1
        elif tok in ("=", "[") and parens == 0 and not captured and \
                not (tok == "[" and (not statement or statement[-1] in ("[", "]"))):  # [[attributes]]
            head = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
            if head and head[0] == "namespace":
                pass  # an alias of a namespace may be repeated
            elif head and head[0] == "using" and len(head) > 1:
                found.add(head[1])
            elif head and head[-1] not in KEYWORDS and not head[-1].isupper():
                found.add(head[-1])
            captured = True
        statement.append(tok)
    return found


def used(path):
    """Every identifier of the source and of the test headers it includes: a name one source
    declares must not be one another source (or its header) calls, as a batch would call the
    declared one instead."""
    text = open(path, encoding="utf-8", errors="replace").read()
    found = set(re.findall(r"[A-Za-z_]\w*", strip(text)))
    for header in re.findall(r'#include "([^"]+)"', text):
        for base in (os.path.dirname(path), TOP):
            candidate = os.path.join(base, header)
            if os.path.isfile(candidate) and candidate.startswith(TESTS):
                found |= set(re.findall(r"[A-Za-z_]\w*", strip(open(candidate).read())))
                break
    return found


def main():
    exclude = set(sys.argv[sys.argv.index("--exclude") + 1:]) if "--exclude" in sys.argv else set()
    exclude |= ALONE
    declared = {}
    for folder, _dirs, files in os.walk(TESTS):
        for f in files:
            if f.endswith("_test.cpp"):
                declared[os.path.join(folder, f)] = names(os.path.join(folder, f))
    # A toolkit name exists in one namespace of the toolkit, so its using-declarations in two
    # sources of a batch name one entity, and may be repeated; a source that mentions the name
    # without one sees that same entity. One standing for two entities is a declared name.
    ambiguous = {name for name, targets in using_decls.items() if len(targets) > 1}
    for path in declared:
        declared[path] |= ambiguous & used(path)
    lines = ["# Generated by scripts/test_unity_groups.py: the test sources that compile together,",
             "# one batch per line (paths below tests/). Sources listed nowhere compile alone.",
             "set(qv_test_unity_groups"]
    for folder, _dirs, files in sorted(os.walk(TESTS)):
        if os.path.relpath(folder, TESTS).split(os.sep)[0] == "python":
            continue  # single-source programs of their own
        sources = sorted(f for f in files if f.endswith("_test.cpp"))
        sources = [s for s in sources if os.path.relpath(os.path.join(folder, s), TESTS) not in exclude]
        if not sources:
            continue
        groups = []  # (declared names, used names, members)
        for source in sources:
            path = os.path.join(folder, source)
            calls = used(path)
            for group in groups:
                own = declared[path]
                if len(group[2]) < BATCH and not (group[0] & (own | calls)) and \
                        not (own & group[1]):
                    group[0].update(own)
                    group[1].update(calls)
                    group[2].append(source)
                    break
            else:
                groups.append((set(declared[path]), set(calls), [source]))
        rel = os.path.relpath(folder, TESTS)
        for _, _, members in groups:
            if len(members) > 1:
                lines.append('  "' + " ".join(rel + "/" + m for m in members) + '"')
    lines.append(")")
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
