"""Draws 2D layouts dumped by `layout_2d_bench --dump` as PNG pictures for looking at.

Usage: /usr/bin/python3 bench/layout_2d_plot.py DUMP.tsv OUT.png LINE [LINE ...]
       (add --rdkit to draw RDKit's Compute2DCoords layout of each molecule beside ours)
Without matplotlib the panels are drawn by RDKit's Cairo drawer, atom indices shown.
The bonds and elements come from RDKit's reading of the same SMILES, with its atoms put in
our reader's order (as the quality script beside the layout tests does); a molecule whose
atoms do not line up with the dump is skipped.
"""
import math
import os
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    plt = None
from rdkit import Chem, RDLogger  # noqa: E402
from rdkit.Chem import rdDepictor  # noqa: E402
from rdkit.Geometry import Point3D  # noqa: E402

COLOURS = {"N": "blue", "O": "red", "S": "goldenrod", "Cl": "green", "F": "green",
           "Br": "brown", "I": "purple", "P": "orange"}


def read_dump(path):
    rows = {}
    with open(path) as source:
        for line in source:
            number, smiles, coords = line.rstrip("\n").split("\t")
            points = [tuple(map(float, p.split(",")[:2])) for p in coords.split()]
            rows[int(number)] = (smiles, points)
    return rows


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "chem", "depict"))
from layout_2d_rdkit_reference import read_smiles as rdkit_mol  # noqa: E402


def draw(ax, mol, points, title):
    for bond in mol.GetBonds():
        a, b = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        (x1, y1), (x2, y2) = points[a], points[b]
        order = bond.GetBondTypeAsDouble()
        if order >= 2:
            dx, dy = x2 - x1, y2 - y1
            length = math.hypot(dx, dy) or 1.0
            ox, oy = -dy / length * 0.08, dx / length * 0.08
            for sign in (-1, 1):
                ax.plot([x1 + sign * ox, x2 + sign * ox], [y1 + sign * oy, y2 + sign * oy],
                        color="black", lw=1)
        else:
            ax.plot([x1, x2], [y1, y2], color="black", lw=1)
    for atom in mol.GetAtoms():
        symbol = atom.GetSymbol()
        x, y = points[atom.GetIdx()]
        if symbol != "C":
            ax.text(x, y, symbol, ha="center", va="center", fontsize=8,
                    color=COLOURS.get(symbol, "black"),
                    bbox=dict(boxstyle="round,pad=0.1", fc="white", ec="none"))
        ax.text(x + 0.12, y + 0.12, str(atom.GetIdx()), fontsize=5, color="grey")
    ax.set_aspect("equal")
    ax.axis("off")
    ax.set_title(title, fontsize=7)


def with_points(mol, points):
    drawn = Chem.Mol(mol)
    conf = Chem.Conformer(drawn.GetNumAtoms())
    for i, (x, y) in enumerate(points):
        conf.SetAtomPosition(i, Point3D(float(x), float(y), 0.0))
    drawn.RemoveAllConformers()
    drawn.AddConformer(conf, assignId=True)
    return drawn


def draw_cairo(rows, lines, with_rdkit, out_path, size=420):
    from rdkit.Chem.Draw import rdMolDraw2D
    mols, legends = [], []
    for number in lines:
        smiles, points = rows[number]
        mol = rdkit_mol(smiles)
        if mol is None or mol.GetNumAtoms() != len(points):
            continue
        mols.append(with_points(mol, points))
        legends.append("%d ours" % number)
        if with_rdkit:
            theirs = Chem.Mol(mol)
            rdDepictor.Compute2DCoords(theirs)
            mols.append(theirs)
            legends.append("%d RDKit" % number)
    columns = 2 if with_rdkit else 3
    rows_needed = max(1, math.ceil(len(mols) / columns))
    drawer = rdMolDraw2D.MolDraw2DCairo(size * columns, size * rows_needed, size, size)
    drawer.drawOptions().addAtomIndices = True
    drawer.drawOptions().prepareMolsBeforeDrawing = False
    drawer.DrawMolecules(mols, legends=legends)
    drawer.FinishDrawing()
    drawer.WriteDrawingText(out_path)


def main():
    RDLogger.DisableLog("rdApp.*")
    args = [a for a in sys.argv[1:] if a != "--rdkit"]
    with_rdkit = "--rdkit" in sys.argv
    rows = read_dump(args[0])
    lines = [int(a) for a in args[2:]]
    if plt is None:
        draw_cairo(rows, lines, with_rdkit, args[1])
        return
    columns = 2 if with_rdkit else 3
    panels = len(lines) * (2 if with_rdkit else 1)
    rows_needed = max(1, math.ceil(panels / columns))
    fig, axes = plt.subplots(rows_needed, columns, figsize=(5 * columns, 5 * rows_needed))
    axes = list(axes.flat) if hasattr(axes, "flat") else [axes]
    panel = 0
    for number in lines:
        smiles, points = rows[number]
        mol = rdkit_mol(smiles)
        if mol is None or mol.GetNumAtoms() != len(points):
            continue
        draw(axes[panel], mol, points, "%d ours: %s" % (number, smiles[:60]))
        panel += 1
        if with_rdkit:
            rdDepictor.Compute2DCoords(mol)
            pos = mol.GetConformer().GetPositions()
            scale = sum(math.dist(pos[b.GetBeginAtomIdx()][:2], pos[b.GetEndAtomIdx()][:2])
                        for b in mol.GetBonds()) / max(1, mol.GetNumBonds())
            draw(axes[panel], mol, [(p[0] / scale, p[1] / scale) for p in pos], "%d RDKit" % number)
            panel += 1
    for ax in axes[panel:]:
        ax.axis("off")
    fig.tight_layout()
    fig.savefig(args[1], dpi=110)


if __name__ == "__main__":
    main()
