#!/usr/bin/env python3
"""Writes python/toolkit_hot_data.txt: the static data of libqvtoolkit.so (zero-initialised
objects, constant tables, initialised objects) that a PDB read touches, which the link lays out
side by side after the hot code (python/CMakeLists.txt). The zero-initialised ones then share
the page the loader writes when it relocates the library, and the tables one or two of the
64 KB runs the kernel maps at once, instead of a page fault each over the library's data.

Runs bench/pdb_default_read_bench under valgrind's lackey, keeps the addresses the library's
data sections see between the opening of the PDB file and the end of the read, and names each
address by the symbol holding it. The linker moves whole input sections, and without
-fdata-sections an object file's .bss or .rodata is one: each output section's symbols are
listed smallest input section first, so one large section does not push the others apart.
Re-run it (and build) after large changes to the read's code, as bench/hot_code_order.py.

Usage: bench/hot_data_order.py BUILD_DIR [PDB_FILE...]
"""
import bisect
import glob
import os
import re
import subprocess
import sys

from hot_code_order import arguments, write_list

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(TOP, "python", "toolkit_hot_data.txt")
SECTIONS = (".bss", ".rodata", ".data")  # in the order the list gives them
LARGEST_SYMBOL = 64 << 10  # a larger object is left where it is: it would part the others


def addresses_touched(bench, mode, path):
    """Offsets into the library of the data one first read loads or stores."""
    env = dict(os.environ, QV_PDB_FIRST_READ=f"{mode}:{path}")
    process = subprocess.Popen(
        ["valgrind", "--tool=lackey", "--trace-mem=yes", "--trace-syscalls=yes", bench,
         "--benchmark_filter=BM_PDBFirstRead"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    base, opened, inside, touched = None, False, False, set()
    mapping = re.compile(r"sys_mmap \( 0x0, \d+, 1, \d+, \d+, 0 \).*Success\((0x[0-9a-f]+)\)")
    for line in process.stderr:
        if line.startswith(" ") and inside and line[1] in "LSM":
            touched.add(int(line[3:].split(",")[0], 16))
        elif line.startswith("I") or line.startswith(" "):
            continue
        elif "sys_openat" in line and "libqvtoolkit.so" in line:
            opened = True
        elif opened and base is None and (found := mapping.search(line)):
            base = int(found.group(1), 16)
        elif "sys_openat" in line and path in line:
            inside = True
        elif inside and "sys_getrusage" in line:
            inside = False
    process.wait()
    if base is None:
        sys.exit("hot_data_order.py: the library's mapping was not found in valgrind's output")
    return {address - base for address in touched if address >= base}


def section_ranges(library):
    out = subprocess.run(["readelf", "-S", "-W", library], check=True, capture_output=True,
                         text=True).stdout
    ranges = {}
    for line in out.splitlines():
        fields = line.replace("[ ", "[").split()
        if len(fields) > 5 and fields[1] in SECTIONS:
            ranges[fields[1]] = (int(fields[3], 16), int(fields[5], 16))
    return ranges


def data_symbols(library):
    """(address, size, mangled name) of the library's data symbols, by address."""
    out = subprocess.run(["nm", "-S", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "bBdDrRuV":
            symbols.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    return sorted(symbols)


def input_section_sizes(build):
    """Mangled name -> size of the largest object-file section defining it."""
    sizes = {}
    for obj in glob.glob(os.path.join(build, "**", "CMakeFiles", "qv*.dir", "**", "*.o"),
                         recursive=True):
        headers = subprocess.run(["readelf", "-S", "-W", obj], capture_output=True,
                                 text=True).stdout
        by_index = {}
        for line in headers.splitlines():
            found = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)\s+\S+\s+\S+\s+\S+\s+([0-9a-f]+)", line)
            if found:
                by_index[found.group(1)] = int(found.group(3), 16)
        table = subprocess.run(["readelf", "-s", "-W", obj], capture_output=True,
                               text=True).stdout
        for line in table.splitlines():
            fields = line.split()
            if len(fields) == 8 and fields[3] == "OBJECT" and fields[6] in by_index:
                size = by_index[fields[6]]
                sizes[fields[7]] = max(size, sizes.get(fields[7], 0))
    return sizes


def main():
    build, bench, library, paths = arguments(__doc__)
    ranges = section_ranges(library)
    symbols = data_symbols(library)
    starts = [symbol[0] for symbol in symbols]
    hot = {section: set() for section in SECTIONS}
    for path in paths:
        for offset in addresses_touched(bench, "default", path):
            section = next((name for name, (start, size) in ranges.items()
                            if start <= offset < start + size), None)
            i = bisect.bisect_right(starts, offset) - 1
            if section is None or i < 0:
                continue
            address, size, name = symbols[i]
            if address <= offset < address + max(size, 1) and size <= LARGEST_SYMBOL:
                hot[section].add(name)
    sizes = input_section_sizes(build)
    listed = []
    for section in SECTIONS:
        listed += sorted(hot[section], key=lambda name: (sizes.get(name, 0), name))
    write_list(OUT, ["Written by bench/hot_data_order.py: the static data a PDB read touches, laid",
                     "out side by side after toolkit_hot_code.txt (python/CMakeLists.txt)."], listed)


if __name__ == "__main__":
    main()
