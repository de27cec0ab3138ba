#!/usr/bin/env python3
"""Writes the unity batches of the tree (cmake/QvLibrary.cmake runs it at every configure):
the sources of each library folder, and the test sources of each test folder, that compile
together as one translation unit, at most BATCH to a batch.

A batch parses the headers its sources share and emits their inline code once. Two sources
may share a batch only when neither has a name of its own that the other declares or so much
as mentions, since in one unit equal names clash or, as overloads, are called across sources.
A name of its own is one of internal linkage (in an anonymous namespace, static, a
namespace-scope variable or type), a macro it defines, or a function of a named namespace
that no header declares; a test source's are every name it declares at namespace scope.
Sources that include a heavy header (gemmi, RapidJSON) stay alone: they are the slowest units
already. So do the sources of ALONE.

Usage: cmake/unity_groups.py TOP OUT BATCH
"""
import os
import re
import sys

# The sources whose batch the scan cannot vouch for, with the reason (paths from the top).
ALONE = {
    # g++ reports -Wsubobject-linkage for a class with a member of anonymous-namespace type
    # when the class is defined in an included file, as every source of a batch is.
    "chem/binary/torsion_compression.cpp",
    "dataflow/record.cpp",
    # Their headers declare names other test headers declare too (the screen harness's
    # ScreenQuery type and the setter tests' ScreenQuery function).
    "tests/chem/screens/mdl_screen_creator_test.cpp",
    "tests/chem/screens/molecule_screen_creator_test.cpp",
    "tests/chem/screens/screen_digest_test.cpp",
    "tests/chem/screens/screen_subset_harness_test.cpp",
    "tests/chem/screens/smarts_screen_rdkit_test.cpp",
    # In a batch, g++ 12 inlines more of std::string's operator+ here and reports its known
    # false -Warray-bounds.
    "tests/fp/sources/rdkit_descriptor_names_rdkit_test.cpp",
}
# Top-level folders that hold no library sources (python/ builds its modules its own way).
NOT_LIBRARIES = {"bench", "build", "cmake", "examples", "python", "scripts", "tests"}
LINES = 3000  # at most this many library source lines a batch, so batches stay of one size
HEAVY = re.compile(r'#include\s*[<"](gemmi/|rapidjson/)')
TOKEN = re.compile(r"[A-Za-z_]\w*|::|\d[\w.']*|\S")
IDENT = re.compile(r"[A-Za-z_]\w*$")
KEYWORDS = {
    "const", "constexpr", "static", "inline", "auto", "void", "bool", "char", "int", "unsigned",
    "long", "short", "double", "float", "signed", "typename", "template", "extern", "thread_local",
    "volatile", "operator", "std", "return", "noexcept", "override", "final", "explicit", "virtual",
}


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def strip(text):
    """The source without comments, literals and preprocessor lines."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(\\.|[^'\\\n])*'", "''", text)
    return "\n".join(line for line in text.split("\n") if not line.lstrip().startswith("#"))


def identifiers(text):
    return set(re.findall(r"[A-Za-z_]\w*", text))


def type_name(head):
    """The name after struct/class/enum/union in a declaration's identifiers, if any."""
    for k, t in enumerate(head):
        if t in ("struct", "class", "enum", "union") and k + 1 < len(head):
            name = head[k + 1]
            if name == "class":  # enum class
                name = head[k + 2] if k + 2 < len(head) else ""
            return name if name not in KEYWORDS else ""
    return None


def library_names(text, code, shared):
    """The names of a library source's own (see above), at namespace scope; code is the text
    stripped."""
    own = set(re.findall(r"^\s*#\s*define\s+([A-Za-z_]\w*)", text, flags=re.M))
    stack = []  # "ns", "anon" or "other" per open brace
    statement, parens, captured = [], 0, False
    for tok in TOKEN.findall(code):
        at_ns = "other" not in stack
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
                name = type_name(head)
                if name is None:
                    idents = [t for t in head if t not in KEYWORDS]
                    name = idents[-1] if idents else ""  # a variable with a braced initialiser
                own.add(name)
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
                elif head and "(" not in statement and \
                        head[0] not in ("using", "namespace", "friend", "template", "extern"):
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
                    if anon or "static" in statement or (not member and last not in shared):
                        own.add(last)
                    captured = True
            parens += 1
        elif tok == ")":
            parens -= 1
        elif tok in ("=", "[") and parens == 0 and not captured and \
                not (tok == "[" and (not statement or statement[-1] in ("[", "]"))):  # [[...]]
            head = [t for t in statement if IDENT.match(t)]
            if head and head[0] == "using" and len(head) > 1:
                own.add(head[1])
            elif head and head[0] != "namespace" and head[-1] not in KEYWORDS:
                own.add(head[-1])
            captured = True
        statement.append(tok)
    own.discard("")
    return own


def test_names(code, using_decls):
    """Names a test source (stripped) declares at namespace scope: types, aliases, functions
    and variables. A using-declaration of a toolkit name (Qv...) goes to using_decls instead."""
    found = set()
    stack = []  # "ns" or "other" per open brace
    statement, parens, captured = [], 0, False
    for tok in TOKEN.findall(code):
        at_ns = "other" not in stack
        if tok == "{":
            is_ns = bool(statement) and (statement[0] == "namespace" or
                                         "namespace" in statement[-2:])
            if at_ns and not captured and parens == 0:
                head = [t for t in statement if IDENT.match(t)]
                name = type_name(head)
                if name is None and not is_ns:
                    plain = head and head[-1] not in KEYWORDS and not head[-1].isupper()
                    name = head[-1] if plain else ""
                found.add(name or "")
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
                head = [t for t in statement if IDENT.match(t)]
                if head and head[0] == "using" and len(head) > 1 and head[1] != "namespace":
                    if "=" not in statement and head[-1].startswith("Qv") and len(head) > 2:
                        using_decls.setdefault(head[-1], set()).add("::".join(head[1:]))
                    else:
                        found.add(head[1] if "=" in statement else head[-1])
                elif head and head[0] not in ("using", "namespace", "friend") and \
                        "(" not in statement:
                    idents = [t for t in head if t not in KEYWORDS]
                    if idents and not idents[-1].isupper():
                        found.add(idents[-1])
            statement, parens, captured = [], 0, False
            continue
        if tok == "(":
            if parens == 0 and not captured:
                last = statement[-1] if statement else ""
                if len(statement) > 0 and IDENT.match(last) and last not in KEYWORDS:
                    if not last.isupper() or len(last) < 3:  # TEST(...) and other macros
                        found.add(last)
                    captured = True
            parens += 1
        elif tok == ")":
            parens -= 1
        elif tok in ("=", "[") and parens == 0 and not captured and \
                not (tok == "[" and (not statement or statement[-1] in ("[", "]"))):  # [[...]]
            head = [t for t in statement if IDENT.match(t)]
            if head and head[0] == "using" and len(head) > 1:
                found.add(head[1])
            elif head and head[0] != "namespace" and head[-1] not in KEYWORDS and \
                    not head[-1].isupper():
                found.add(head[-1])
            captured = True
        statement.append(tok)
    found.discard("")
    return found


def test_mentions(top, path, text, code):
    """Every identifier of a test source and of the test headers it includes."""
    found = identifiers(code)
    for header in re.findall(r'#include "([^"]+)"', text):
        for base in (os.path.dirname(path), top):
            candidate = os.path.normpath(os.path.join(base, header))
            if os.path.isfile(candidate) and candidate.startswith(os.path.join(top, "tests")):
                found |= identifiers(strip(read(candidate)))
                break
    return found


def batches(sources, batch, lines=None):
    """First-fit batches of (name, own names, mentioned names, line count), in order."""
    groups = []  # [own, mentioned, lines, members]
    for name, own, mentioned, size in sources:
        for group in groups:
            if len(group[3]) < batch and (lines is None or group[2] + size <= lines) and \
                    not (group[0] & mentioned) and not (own & group[1]):
                group[0] |= own
                group[1] |= mentioned
                group[2] += size
                group[3].append(name)
                break
        else:
            groups.append([set(own), set(mentioned), size, [name]])
    return [group[3] for group in groups if len(group[3]) > 1]


def cpp_files(folder, suffix):
    return sorted(f for f in os.listdir(folder) if f.endswith(suffix))


def main():
    top, out, batch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    missing = sorted(p for p in ALONE if not os.path.isfile(os.path.join(top, p)))
    if missing:
        sys.exit("cmake/unity_groups.py: ALONE names sources that do not exist: " +
                 " ".join(missing))
    library_folders, test_folders = [], []
    shared = set()  # every identifier of the library headers
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        first = rel.split(os.sep)[0]
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        if rel != "." and "CMakeCache.txt" in files:  # a build tree inside the source tree
            dirs[:] = []
            continue
        if rel == "." or first in NOT_LIBRARIES - {"tests"}:
            continue
        if first == "tests":
            if len(rel.split(os.sep)) > 1 and rel.split(os.sep)[1] not in ("python", "support"):
                test_folders.append(rel)
            continue
        if any(f.endswith(".cpp") for f in files):
            library_folders.append(rel)
        for f in files:
            if f.endswith(".h"):
                shared |= identifiers(strip(read(os.path.join(root, f))))

    groups = []
    for folder in library_folders:
        sources = []
        for f in cpp_files(os.path.join(top, folder), ".cpp"):
            rel = folder + "/" + f
            text = read(os.path.join(top, rel))
            if rel not in ALONE and not HEAVY.search(text):
                code = strip(text)
                sources.append((rel, library_names(text, code, shared), identifiers(code),
                                text.count("\n")))
        groups += batches(sources, batch, LINES)

    using_decls = {}
    tests = {}
    for folder in test_folders:
        for f in cpp_files(os.path.join(top, folder), "_test.cpp"):
            rel = folder + "/" + f
            path = os.path.join(top, rel)
            text = read(path)
            if rel not in ALONE and not HEAVY.search(text):
                code = strip(text)
                tests[rel] = (test_names(code, using_decls), test_mentions(top, path, text, code))
    # A toolkit name lives in one namespace, so its using-declarations in two sources name one
    # entity and may be repeated; one that stands for two entities is a declared name.
    ambiguous = {name for name, targets in using_decls.items() if len(targets) > 1}
    for folder in test_folders:
        sources = [(rel, own | (ambiguous & mentioned), mentioned, 0)
                   for rel, (own, mentioned) in tests.items() if os.path.dirname(rel) == folder]
        groups += batches(sorted(sources), batch)

    text = ["# Written by cmake/unity_groups.py at configure time: one unity batch a line."]
    text += ["set(qv_unity_groups"] + ['  "' + " ".join(g) + '"' for g in groups] + [")"]
    new = "\n".join(text) + "\n"
    if not os.path.isfile(out) or read(out) != new:
        with open(out, "w") as f:
            f.write(new)


if __name__ == "__main__":
    main()
