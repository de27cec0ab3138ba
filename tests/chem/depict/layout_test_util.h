// Helpers shared by the 2D layout tests: molecules from SMILES, a layout taken through its
// angle stages, positions and distances by atom index, and the warnings a call prints.

#ifndef QV_TESTS_CHEM_DEPICT_LAYOUT_TEST_UTIL_H
#define QV_TESTS_CHEM_DEPICT_LAYOUT_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../smiles/smiles_test_util.h"  // atoms and bonds in index order
#include "chem/depict/layout_2d.h"
#include "chem/depict/layout_angles.h"
#include "chem/depict/layout_graph.h"
#include "chem/depict/layout_rings.h"
#include "chem/model/mol_handles.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_to_mol.h"
#include "tests/support/warnings.h"

namespace QvLayoutTest {

inline QvChem::QvGraphMol FromSmiles(const std::string& smiles) {
  QvChem::QvGraphMol mol(1);
  EXPECT_TRUE(QvChem::QvSmilesToMol(mol, smiles)) << smiles;
  return mol;
}

using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;
using QvTest::Warnings;

struct Point {
  double x, y, z;
};

// Positions by atom index.
inline std::vector<Point> Positions(const QvChem::QvMolBase& mol) {
  std::vector<Point> points(mol.GetMaxAtomIdx(), Point{0, 0, 0});
  for (const QvChem::QvAtomBase* atom : Atoms(mol)) {
    Point& p = points[atom->GetIdx()];
    mol.GetCoords(atom, p.x, p.y, p.z);
  }
  return points;
}

inline double Distance(const Point& a, const Point& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The smallest distance between two atoms that are not bonded to each other.
inline double ClosestNonBonded(const QvChem::QvMolBase& mol) {
  const std::vector<QvChem::QvAtomBase*> atoms = Atoms(mol);
  const std::vector<Point> points = Positions(mol);
  double closest = 1e30;
  for (size_t i = 0; i < atoms.size(); ++i)
    for (size_t j = i + 1; j < atoms.size(); ++j)
      if (!atoms[i]->IsConnected(atoms[j]))
        closest = std::min(closest, Distance(points[atoms[i]->GetIdx()], points[atoms[j]->GetIdx()]));
  return closest;
}

// A layout of mol taken through bond properties, fragment labels and the ring and angle
// stages, as the full layout does before embedding.
inline std::unique_ptr<QvChem::QvLayout> AngleStages(QvChem::QvMolBase& mol) {
  QvChem::QvPerceiveRings(mol);
  auto layout = std::make_unique<QvChem::QvLayout>(mol);
  QvChem::QvSetLayoutBondProperties(*layout);
  QvChem::QvLabelLayoutFragments(*layout, layout->Order().front(), QvChem::kNoLayoutVia, 1, 1);
  QvChem::QvAssignRingAngles(*layout);
  QvChem::QvAssignNeighbourAngles(*layout);
  return layout;
}

inline std::vector<float> SlotAngles(const QvChem::QvLayout& layout, uint32_t atom) {
  const QvChem::QvLayoutAtom& record = layout.atoms[atom];
  return std::vector<float>(record.angles, record.angles + record.degree);
}

}  // namespace QvLayoutTest

#endif
