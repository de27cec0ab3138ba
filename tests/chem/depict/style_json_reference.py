"""An independent reader of the molecule style JSON, written from its documented layout.

Reads one styles object a line (Python's json module) and writes, one line each, what it
holds: the atom style ids, and per style its property values, texts and colourers with their
scheme numbers, property tags, colours and table entries. style_json_nci_test.cpp writes the
same summary from what our reader read, so the two can be compared line by line.

Usage: style_json_reference.py DOCUMENTS OUT
"""

import json
import struct
import sys

PROPERTIES = {
    "atomstyle": 0, "atominteraction": 1, "hydrogenvis": 2, "proteinstyle": 3, "surfacetype": 4,
    "surfacestyle": 5, "surfacealpha": 6, "labeltype": 7, "gridtype": 8, "contourstyle": 9,
    "labelprecision": 10, "labeltext": 32, "labeldatatag": 33, "atomcolorer": 64,
    "proteincolorer": 65, "surfacecolorer": 66, "contourcolorer": 67, "labelcolorer": 68,
}
LABEL_TYPES = ("off index element isotope type integertype mmfftype implicithcount mapidx "
               "partialcharge formalcharge radius residueinfo residueinfoca altlocation bfactor "
               "occupancy degree chiral chirality hybridization symmetry stereo ring qvchemidx "
               "genericdata user name moltitle").split()
VALUES = {
    0: {"ballandstick": 1, "cpk": 2, "wireframe": 3, "stick": 4, "stars": 5, "hidden": 6},
    1: {"off": 0, "interhbonds": 1, "intrahbonds": 2, "unsathbonds": 4, "bumps": 8},
    2: {"off": 0, "polar": 1, "all": 2},
    3: {"off": 0, "ribbons": 1, "calpha": 2, "backbone": 3},
    4: {"off": 0, "molecular": 1, "accessible": 2, "vdw": 3},
    5: {"solid": 1, "mesh": 2, "points": 3},
    7: {name: number for number, name in enumerate(LABEL_TYPES)},
    8: {"electrostatic": 1},
    9: {"hidden": 0, "solid": 1, "mesh": 2, "cloud": 3},
}
SCHEMES = dict(zip(
    ("solid genericdata amino bfactor chain element formalcharge occupancy partialcharge "
     "proteinsequence residue shapely altlocation secondarystructure residuehydrophobicity").split(),
    range(1, 16)))
SCHEMES.update({"concavity": 100, "curvature": 101, "distance": 102, "electrostatic": 103,
                "grid": 104, "hbondpotential": 105, "hydrophobicity": 106,
                "surfacepotential": 107, "atomcolor": 200})


def text_hex(text):
    return text.encode("utf-8").hex()


def colour(text):
    """"#rrggbb" or "#rrggbbaa" as eight lower-case digits."""
    digits = text[1:].lower()
    return digits if len(digits) == 8 else digits + "ff"


def colorer(obj):
    scheme = SCHEMES[obj["colorscheme"]]
    entries = []
    for entry in obj.get("colormap", []):
        kind, value = entry["valuetype"], entry["value"]
        if kind == "double":
            key = "d" + struct.pack(">d", float(value)).hex()
        elif kind == "integer":
            key = "i%d" % value
        else:
            key = "s" + text_hex(value)
        entries.append(key + ":" + colour(entry["color"]))
    return "c%d/%s/%s/%s" % (scheme, text_hex(obj.get("propertytag", "")),
                             colour(obj.get("defaultcolor", "#ffffffff")), "+".join(entries))


def style(obj):
    fields = []
    for key, number in sorted(PROPERTIES.items(), key=lambda item: item[1]):
        if key not in obj:
            continue
        value = obj[key]
        if number < 32:
            table = VALUES.get(number, {})
            fields.append("%d=%d" % (number, table[value] if value in table else int(value)))
        elif number < 64:
            fields.append("%d=t%s" % (number, text_hex(value)))
        else:
            fields.append("%d=%s" % (number, colorer(value)))
    return ",".join(fields)


def summary(doc):
    atoms = {}
    for entry in doc.get("atomstylemap", []):
        for atom in entry["atoms"]:
            atoms[atom] = entry["styleid"]
    parts = ["atoms:" + ";".join("%d=%d" % (a, atoms[a]) for a in sorted(atoms))]
    for index, obj in enumerate(doc["stylelist"]):
        parts.append("s%d:%s" % (index, style(obj)))
    return "|".join(parts)


def main():
    documents, out = sys.argv[1], sys.argv[2]
    count = 0
    with open(documents, encoding="utf-8") as lines, open(out, "w", encoding="utf-8") as written:
        for line in lines:
            written.write(summary(json.loads(line)) + "\n")
            count += 1
    print(count)


if __name__ == "__main__":
    main()
