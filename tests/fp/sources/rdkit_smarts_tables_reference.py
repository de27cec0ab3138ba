#!/usr/bin/python3
"""RDKit's fragment and QED pattern tables, one line per pattern: kind, name or position, SMARTS,
separated by tabs. Kinds: "fragment" (FragmentDescriptors.csv, under this toolkit's column
names), "acceptor" and "alert" (QED), and "ads" with the desirability parameters and weight.

usage: rdkit_smarts_tables_reference.py OUTPUT_FILE
"""
import os
import sys

import numpy

numpy.float = float  # rdkit.Chem.QED imports modules that still use the removed alias

from rdkit import RDConfig  # noqa: E402
from rdkit.Chem import QED  # noqa: E402


def main():
    with open(sys.argv[1], "w") as out:
        path = os.path.join(RDConfig.RDDataDir, "FragmentDescriptors.csv")
        with open(path) as table:
            for line in table:
                if line.startswith("#") or not line.strip():
                    continue
                fields = line.rstrip("\n").split("\t")
                name = fields[0].replace("=", "_").replace("-", "_")
                out.write("fragment\t%s\t%s\n" % (name, fields[2]))
        for i, smarts in enumerate(QED.AcceptorSmarts):
            out.write("acceptor\t%d\t%s\n" % (i, smarts))
        for i, smarts in enumerate(QED.StructuralAlertSmarts):
            out.write("alert\t%d\t%s\n" % (i, smarts))
        for name in QED.adsParameters:
            values = list(QED.adsParameters[name]) + [getattr(QED.WEIGHT_MEAN, name)]
            out.write("ads\t%s\t%s\n" % (name, ",".join(repr(v) for v in values)))


if __name__ == "__main__":
    main()
