#!/usr/bin/env python3
"""Writes d4_reference_table.cpp from the D4 reference data.

Input: d4_reference_excerpt.txt beside this script (the fields of dftd4's
src/dftd4/reference.inc that the polarizability code reads, copied unchanged), or, with
--reference-inc PATH, a full copy of that file.

Mapping onto the table's layout:
  reference_charge  = clsq, secondary_charge = clsh (the charges of the EEQ-based model)
  hydrogen_count    = hcount, reference_scale = ascale, reference_cn = refcovcn
  secondary_system  = refsys, which indexes the secondary columns in the compact order
                      H2, C6H6, NH3, CO (dftd4's secondary systems 1, 6, 7, 8); the other
                      four columns stay zero.
  Only references whose refsys is one of REFSYS_TO_SECONDARY's keys are kept, in dftd4's
  order: the kallisto-1.0.10 data set has no others (the later references subtract O2, F2, N2
  or Cl2 units).
  kallisto-1.0.10 tabulates the H, C and O references with older coordination numbers (and the
  benzene scale rounded to seven digits); COMPATIBILITY_ROWS carries those values so that atoms
  of these elements agree with it. Every other value is dftd4's.

Usage: gen_d4_reference_table.py [--reference-inc PATH] [OUTPUT]
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ORIGIN = ("dftd4 (https://github.com/dftd4/dftd4), src/dftd4/reference.inc at commit "
          "57532157958bfe1a478477142009b28c85fe45cb")
LICENCE = "GNU Lesser General Public License, version 3 or later (LGPL-3.0-or-later)"

ELEMENTS = 86
REFERENCES = 7
FREQUENCIES = 23
SECONDARY_ORDER = [1, 6, 7, 8]
# dftd4 refsys -> secondary_system of the table. kallisto-1.0.10 keeps the references whose
# secondary system predates dftd4's O2/N2/F2/Cl2 additions and reads the code as a column of
# its compact secondary table: 1 (H2) and 2 (dftd4's empty system) stay as they are, the
# carbon monoxide system (8) becomes column 4.
REFSYS_TO_SECONDARY = {1: 1, 2: 2, 6: 2, 7: 3, 8: 4}

# (Z, reference position counted from 0 after filtering) -> field values.
COMPATIBILITY_ROWS = {
    (1, 1): {"cn": 0.8943405},
    (6, 1): {"cn": 0.9179641},
    (6, 2): {"cn": 1.9096952},
    (6, 3): {"cn": 2.8401677},
    (6, 4): {"cn": 3.7567914},
    (6, 5): {"cn": 3.0308558, "scale": 0.1666667},
    (6, 6): {"cn": 0.8555886},
    (8, 1): {"cn": 0.803398},
    (8, 2): {"cn": 1.609851},
    (8, 3): {"cn": 0.9794547},
}


def parse_excerpt(path):
    secondaries, references = {}, []
    with open(path) as handle:
        for line in handle:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0] == "sec":
                values = [float(v) for v in fields[3:]]
                assert len(values) == FREQUENCIES, line
                secondaries[int(fields[1])] = (float(fields[2]), values)
            elif fields[0] == "ref":
                z, r, refsys = int(fields[1]), int(fields[2]), int(fields[3])
                q, h, hcount, ascale, cn = (float(v) for v in fields[4:9])
                alpha = [float(v) for v in fields[9:]]
                assert len(alpha) == FREQUENCIES, line
                references.append(dict(z=z, r=r, refsys=refsys, q=q, h=h, hcount=hcount,
                                       scale=ascale, cn=cn, alpha=alpha))
            else:
                raise SystemExit("unknown record: " + line)
    return secondaries, references


NUMBER = r"(-?[0-9.]+)(?:_wp)?"


def parse_reference_inc(path):
    """The same records from a full reference.inc."""
    text = open(path).read().replace("&\n     &", " ")
    secondaries, refs = {}, {}
    for m in re.finditer(r"data sscale\((\d+)\)/\s*" + NUMBER, text):
        secondaries.setdefault(int(m.group(1)), [float(m.group(2)), None])
    for m in re.finditer(r"data secaiw \(:,(\d+)\)\s*/([^/]*)/", text):
        secondaries[int(m.group(1))][1] = [float(v) for v in re.findall(NUMBER, m.group(2))]
    fields = {"clsq": "q", "clsh": "h", "hcount": "hcount", "ascale": "scale",
              "refcovcn": "cn"}
    for name, key in fields.items():
        for m in re.finditer(r"data %s\s*\(\s*(\d+),\s*(\d+)\)\s*/\s*%s" % (name, NUMBER), text):
            refs.setdefault((int(m.group(2)), int(m.group(1))), {})[key] = float(m.group(3))
    for m in re.finditer(r"data refsys \((\s*\d+),\s*(\d+)\)\s*/\s*(\d+)", text):
        refs[(int(m.group(2)), int(m.group(1)))]["refsys"] = int(m.group(3))
    for m in re.finditer(r"data alphaiw\(:,(\d+),\s*(\d+)\)\s*/([^/]*)/", text):
        refs[(int(m.group(2)), int(m.group(1)))]["alpha"] = [
            float(v) for v in re.findall(NUMBER, m.group(3))]
    references = [dict(z=z, r=r, **values) for (z, r), values in sorted(refs.items())]
    return {k: tuple(v) for k, v in secondaries.items()}, references


def build_tables(secondaries, references):
    per_element = {z: [] for z in range(1, ELEMENTS + 1)}
    for ref in sorted(references, key=lambda x: (x["z"], x["r"])):
        if ref["z"] <= ELEMENTS and ref["refsys"] in REFSYS_TO_SECONDARY:
            kept = dict(ref)
            kept["refsys"] = REFSYS_TO_SECONDARY[ref["refsys"]]
            per_element[ref["z"]].append(kept)
    for (z, position), values in COMPATIBILITY_ROWS.items():
        if position < len(per_element[z]):
            per_element[z][position].update(values)
    for z, refs in per_element.items():
        assert len(refs) <= REFERENCES, z
    secondary = [[0.0] * 8 for _ in range(FREQUENCIES)]
    for column, index in enumerate(SECONDARY_ORDER):
        for k in range(FREQUENCIES):
            secondary[k][column] = secondaries[index][1][k]
    return per_element, secondary


def format_number(value):
    text = repr(float(value))
    return text


def write_table(out, per_element, secondary):
    def scalar_table(ctype, name, key, default):
        out.write("const %s %s[kReferences][kElementSlots] = {\n" % (ctype, name))
        for r in range(REFERENCES):
            row = [default] * (ELEMENTS + 1)
            for z in range(1, ELEMENTS + 1):
                if r < len(per_element[z]):
                    row[z] = per_element[z][r][key]
            text = ", ".join(str(v) if ctype == "int" else format_number(v) for v in row)
            out.write("    {%s},\n" % text)
        out.write("};\n\n")

    out.write("// Generated by gen_d4_reference_table.py; do not edit.\n")
    out.write("// Origin: %s.\n" % ORIGIN)
    out.write("// Licence of the data: %s; copyright the dftd4 authors.\n" % LICENCE)
    out.write("// H, C and O references carry kallisto-1.0.10's coordination numbers (see the script).\n\n")
    out.write('#include "fp/sources/d4_reference_table.h"\n\nnamespace QvFP::D4 {\n\n')
    counts = [0] + [len(per_element[z]) for z in range(1, ELEMENTS + 1)]
    out.write("const int reference_count[kElementSlots] = {%s};\n\n" % ", ".join(map(str, counts)))
    scalar_table("double", "reference_charge", "q", 0.0)
    scalar_table("double", "secondary_charge", "h", 0.0)
    scalar_table("double", "hydrogen_count", "hcount", 0.0)
    scalar_table("double", "reference_scale", "scale", 0.0)
    scalar_table("double", "reference_cn", "cn", 0.0)
    scalar_table("int", "secondary_system", "refsys", 0)
    out.write("const double reference_polarizability[kFrequencies][kReferences][kElementSlots] = {\n")
    for k in range(FREQUENCIES):
        out.write("    {\n")
        for r in range(REFERENCES):
            row = [0.0] * (ELEMENTS + 1)
            for z in range(1, ELEMENTS + 1):
                if r < len(per_element[z]):
                    row[z] = per_element[z][r]["alpha"][k]
            out.write("        {%s},\n" % ", ".join(format_number(v) for v in row))
        out.write("    },\n")
    out.write("};\n\n")
    out.write("const double secondary_polarizability[kFrequencies][kSecondaryColumns] = {\n")
    for k in range(FREQUENCIES):
        out.write("    {%s},\n" % ", ".join(format_number(v) for v in secondary[k]))
    out.write("};\n\n}  // namespace QvFP::D4\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reference-inc")
    parser.add_argument("output", nargs="?", default=os.path.join(HERE, "d4_reference_table.cpp"))
    args = parser.parse_args()
    if args.reference_inc:
        secondaries, references = parse_reference_inc(args.reference_inc)
    else:
        secondaries, references = parse_excerpt(os.path.join(HERE, "d4_reference_excerpt.txt"))
    per_element, secondary = build_tables(secondaries, references)
    missing = [z for z in range(1, ELEMENTS + 1) if not per_element[z]]
    if missing:
        sys.stderr.write("elements without references: %s\n" % missing)
    with open(args.output, "w") as out:
        write_table(out, per_element, secondary)


if __name__ == "__main__":
    main()
