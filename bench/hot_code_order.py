#!/usr/bin/env python3
"""Writes python/toolkit_hot_code.txt: the functions of libqvtoolkit.so that a PDB read runs
(the reader alone and the stream's default read of rdkit-data's two proteins), which the link lays
out side by side (python/CMakeLists.txt). A process's first read then touches a few dozen
pages of code instead of a few hundred spread over the library's 5 MB of it, each of which
costs a page fault or, on a virtual machine, a first touch of a few microseconds.

Runs bench/pdb_default_read_bench under valgrind's callgrind, collecting only inside the
reads, and names each function the library ran by its linker symbol. Re-run it (and build)
after large changes to the read's code; names that no longer exist are passed over.

Usage: bench/hot_code_order.py BUILD_DIR [PDB_FILE...]
"""
import os
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(TOP, "python", "toolkit_hot_code.txt")
DEFAULT_FILES = ["/usr/share/RDKit/Contrib/CalcLigRMSD/data/aurka_protein_2c6e.pdb",
                 "/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb"]


def functions_run(bench, mode, path):
    """Names (as callgrind demangles them) of the library's functions one read runs."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        env = dict(os.environ, QV_PDB_FIRST_READ=f"{mode}:{path}")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        "--collect-atstart=no", "--toggle-collect=*ReadFile*",
                        "--compress-strings=no", bench, "--benchmark_filter=BM_PDBFirstRead"],
                       env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        names, obj = [], ""
        with open(out) as text:
            for line in text:
                if line.startswith("ob="):
                    obj = line[3:].strip()
                elif line.startswith("fn=") and obj.endswith("libqvtoolkit.so"):
                    names.append(line[3:].strip())
        return names


def linker_symbols(library):
    """Demangled name -> the linker symbols of the library's functions."""
    def names(*flags):
        out = subprocess.run(["nm", "--defined-only", *flags, library], check=True,
                             capture_output=True, text=True).stdout.splitlines()
        return [line.split(" ", 2) for line in out]
    table = {}
    for (_, kind, mangled), (_, _, demangled) in zip(names(), names("-C")):
        if kind in "tTwWiI":
            table.setdefault(demangled.strip(), []).append(mangled.strip())
    return table


def arguments(usage):
    """The build, its bench program and library, and the PDB files named by the command
    line (BUILD_DIR [PDB_FILE...]); exits with usage when it names no build."""
    if len(sys.argv) < 2:
        sys.exit(usage)
    build = sys.argv[1]
    return (build, os.path.join(build, "bench", "pdb_default_read_bench"),
            os.path.join(build, "python", "libqvtoolkit.so"), sys.argv[2:] or DEFAULT_FILES)


def write_list(path, header, names):
    """Writes one ordering list: its comment lines, then a name per line."""
    with open(path, "w") as out:
        out.write("".join(f"# {line}\n" for line in header))
        out.write("\n".join(names) + "\n")
    print(f"{len(names)} symbols -> {path}")


def main():
    _, bench, library, paths = arguments(__doc__)
    table = linker_symbols(library)
    symbols, seen = [], set()
    runs = [(mode, path) for path in paths for mode in ("reader", "default")]
    for mode, path in runs:
        for name in functions_run(bench, mode, path):
            # Parts split off by the compiler keep their parent's name with a suffix.
            for key in (name, name.split(" [clone")[0]):
                for symbol in table.get(key, []):
                    if symbol not in seen:
                        seen.add(symbol)
                        symbols.append(symbol)
    write_list(OUT, ["Written by bench/hot_code_order.py: the functions a PDB read runs, laid out",
                     "side by side in libqvtoolkit.so (python/CMakeLists.txt)."], symbols)


if __name__ == "__main__":
    main()
