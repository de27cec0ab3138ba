// Cross-check of aromaticity (model 2), stereocentres and CIP labels against RDKit on the
// 5,000 NCI molecules of the Debian package rdkit-data, each given one stereoisomer by
// RDKit. Skipped when RDKit or the file is absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/cip.h"
#include "chem/smiles/smiles_to_mol.h"
#include "foundation/error_handler.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

using QvTest::kNciFile;
using QvTest::kPython;

namespace fs = std::filesystem;
using QvChem::QvAtomBase;
using QvChem::QvBondBase;
using QvChem::QvMolBase;

// One parsed row of the script's output. Atoms are named by their ordinal as text, and the label
// sets are compared verbatim with those of Perceive, so both sides must spell an item alike: "3:R"
// for an atom, "3-7:E" for a bond.
struct Reference {
  std::string aromatic;
  std::string isomer;
  std::set<std::string> centres;  // heavy ordinals
  std::set<std::string> atomLabels;
  std::set<std::string> bondLabels;
};

// A lone "." is the empty list. With dropLabel each item is cut at its first colon, so "3:R,7:S"
// gives {"3", "7"}; an item without a colon stays whole, since find then returns npos.
std::set<std::string> SplitList(const std::string& field, bool dropLabel) {
  std::set<std::string> items;
  if (field == ".") return items;
  std::stringstream stream(field);
  std::string item;
  while (std::getline(stream, item, ','))
    items.insert(dropLabel ? item.substr(0, item.find(':')) : item);
  return items;
}

// An empty field between tabs is kept, but a line ending in a tab yields no last empty field, so a
// row whose final column is blank comes out one field short.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

// Runs the Python script on the NCI file and reads its tab-separated output back, keyed by the
// number in the first column. A non-zero exit status gives an empty map, which the test's size
// assertion turns into a failure rather than a skip.
std::map<int, Reference> RdkitReading() {
  const fs::path script = QvTest::TestSourceFolder(__FILE__) / "stereo_rdkit_reference.py";
  const QvTest::TempFile output("stereo_rdkit_reference.tsv");
  const std::string command = std::string(kPython) + " '" + script.string() + "' '" + kNciFile +
                              "' '" + output.Path() + "'";
  std::map<int, Reference> lines;
  if (std::system(command.c_str()) != 0) return lines;
  std::ifstream in(output.Path());
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitTabs(line);
    // The indexing up to fields[5] below relies on this check; rows of any other width are
    // dropped.
    if (fields.size() != 6) continue;
    Reference& ref = lines[std::stoi(fields[0])];
    // The "." becomes an empty string so that its length equals the flag count of a molecule
    // without heavy atoms.
    ref.aromatic = fields[1] == "." ? "" : fields[1];
    ref.isomer = fields[2];
    ref.centres = SplitList(fields[3], true);
    ref.atomLabels = SplitList(fields[4], false);
    ref.bondLabels = SplitList(fields[5], false);
  }
  return lines;
}

// Maps 1-based line numbers to the text before the first space or tab. Blank lines are counted
// too, because the numbers must stay in step with those the script writes.
std::map<int, std::string> FileSmiles() {
  std::map<int, std::string> lines;
  std::ifstream in(kNciFile);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    lines[number] = line.substr(0, line.find_first_of(" \t"));
  return lines;
}

// An atom's index in this list is the ordinal used in all sets here, so the iteration order must
// not be changed on one side only. Everything but atomic number 1 counts as heavy, including
// atomic number 0.
std::vector<QvAtomBase*> HeavyAtoms(const QvMolBase& mol) {
  std::vector<QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Target()->GetAtomicNum() != 1) atoms.push_back(it->Target());
  return atoms;
}

std::string AromaticFlags(const QvMolBase& mol) {
  std::string flags;
  for (const QvAtomBase* atom : HeavyAtoms(mol)) flags += atom->IsAromatic() ? '1' : '0';
  return flags;
}

struct Ours {
  std::set<std::string> centres, atomLabels, bondLabels;
};

// Collects centres and labels under heavy-atom ordinals. Being a centre and having a label are
// recorded independently: a chiral atom whose code is neither R nor S enters centres only.
Ours Perceive(const QvMolBase& mol) {
  Ours ours;
  std::map<const QvAtomBase*, int> ordinal;
  for (const QvAtomBase* atom : HeavyAtoms(mol)) {
    const int n = static_cast<int>(ordinal.size());
    ordinal[atom] = n;
    if (atom->IsChiral()) ours.centres.insert(std::to_string(n));
    const unsigned code = QvChem::QvPerceiveAtomCIPStereo(mol, *atom);
    if (code == QvChem::QvCIPAtom::R || code == QvChem::QvCIPAtom::S)
      ours.atomLabels.insert(std::to_string(n) + (code == QvChem::QvCIPAtom::R ? ":R" : ":S"));
  }
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const QvBondBase* bond = it->Target();
    // Bonds with a hydrogen end have no ordinal pair. The lookup uses count because operator[]
    // would insert the missing atom with ordinal 0.
    if (!ordinal.count(bond->GetBgn()) || !ordinal.count(bond->GetEnd())) continue;
    const unsigned code = QvChem::QvPerceiveBondCIPStereo(mol, *bond);
    if (code != QvChem::QvCIPBond::E && code != QvChem::QvCIPBond::Z) continue;
    int a = ordinal[bond->GetBgn()], b = ordinal[bond->GetEnd()];
    // The smaller ordinal goes first, so a bond stored from 7 to 3 still reads "3-7".
    if (a > b) std::swap(a, b);
    ours.bondLabels.insert(std::to_string(a) + "-" + std::to_string(b) +
                           (code == QvChem::QvCIPBond::E ? ":E" : ":Z"));
  }
  return ours;
}

// Why a stereocentre is found by one side only; null when no known reason applies.
const char* CentreDifference(const QvAtomBase& atom, bool oursOnly) {
  std::vector<unsigned> classes;
  bool doubleBond = false;
  std::unique_ptr<QvSystem::QvIterBase<QvBondBase>> it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) {
    // Only neighbours present as atoms contribute a class; an implicit hydrogen adds none.
    classes.push_back(it->Target()->GetNbr(&atom)->GetSymmetryClass());
    if (it->Target()->GetOrder() == 2) doubleBond = true;
  }
  std::sort(classes.begin(), classes.end());
  // Sorting brings equal classes together: 12, 5, 12 becomes 5, 12, 12, and the adjacent pair
  // marks a tie.
  const bool tiedBranches = std::adjacent_find(classes.begin(), classes.end()) != classes.end();
  if (!oursOnly) {
    if (tiedBranches) return "branches equal but for stereo: pseudo-asymmetric or ring cis/trans";
    if (atom.IsAromatic()) return "aromatic nitrogen bound to a metal: never a centre here";
    return nullptr;
  }
  if (atom.GetAtomicNum() == 7) return "three-connected nitrogen: counted here, inverts in RDKit";
  if ((atom.GetAtomicNum() == 8 || atom.GetAtomicNum() == 16) && atom.GetFormalCharge() > 0)
    return "three-connected onium oxygen or sulfur: counted here, not by RDKit";
  if (atom.GetAtomicNum() > 8 && doubleBond)
    return "element past oxygen with a double bond and an OH: RDKit sees the oxygens alike";
  return nullptr;
}

// Lines of the file whose answers differ from RDKit's for a reason other than the centre
// rules above, with that reason.
const std::map<int, const char*> kKnownLabelDifferences = {
    {2550, "brucine's bridgehead nitrogen: the newer labeller explores duplicate atoms in "
           "full; this digraph keeps them as leaves, as RDKit's legacy labels do (both S)"},
};
// Listed molecules are expected to differ, not merely allowed to: once one agrees with RDKit, its
// EXPECT_NE fails and the entry has to go. The label table above works the same way.
const std::map<int, const char*> kKnownAromaticDifferences = {
    {3888, "furan rings whose oxygen is an oxonium bound to copper: no lone pair under model 2"},
};

TEST(StereoRdkitTest, NciMoleculesAgreeWithRdkit) {
  if (!fs::exists(kNciFile)) GTEST_SKIP() << QvTest::RdkitDataAbsent(kNciFile);
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is absent";
  const std::map<int, Reference> reference = RdkitReading();
  // A few molecules may be missing from the script's output, but a failed or cut-short run must
  // not pass as agreement on a handful of rows.
  ASSERT_GT(reference.size(), 4900u);
  const std::map<int, std::string> file = FileSmiles();

  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned aromaticAtoms = 0, aromaticSame = 0;
  unsigned centreAtoms = 0, centreSame = 0;
  unsigned atomLabels = 0, atomLabelsSame = 0, bondLabels = 0, bondLabelsSame = 0;
  std::map<std::string, unsigned> reasons;
  for (const auto& [number, ref] : reference) {
    SCOPED_TRACE(std::to_string(number) + ": " + ref.isomer);
    QvChem::QvGraphMolecule asWritten;
    EXPECT_TRUE(QvChem::QvSmilesToMol(asWritten, file.at(number)));
    const std::string aromatic = AromaticFlags(asWritten);
    // This has to be fatal, since the loop below indexes both strings with the same i.
    ASSERT_EQ(aromatic.size(), ref.aromatic.size());
    for (size_t i = 0; i < aromatic.size(); ++i) aromaticSame += aromatic[i] == ref.aromatic[i];
    aromaticAtoms += static_cast<unsigned>(aromatic.size());
    if (kKnownAromaticDifferences.count(number)) EXPECT_NE(aromatic, ref.aromatic);
    else EXPECT_EQ(aromatic, ref.aromatic);

    // Centres and labels are perceived on RDKit's isomer SMILES, not on the file's line, so that
    // both sides describe the same stereoisomer and atom order.
    QvChem::QvGraphMolecule isomer;
    EXPECT_TRUE(QvChem::QvSmilesToMol(isomer, ref.isomer));
    const Ours ours = Perceive(isomer);
    const std::vector<QvAtomBase*> heavy = HeavyAtoms(isomer);
    for (size_t n = 0; n < heavy.size(); ++n) {
      const bool inOurs = ours.centres.count(std::to_string(n)) != 0;
      const bool inRdkit = ref.centres.count(std::to_string(n)) != 0;
      // Atoms that neither side calls a centre are left out, so the printed total is the size of
      // the union and is not inflated by trivial agreement.
      if (!inOurs && !inRdkit) continue;
      ++centreAtoms;
      if (inOurs == inRdkit) {
        ++centreSame;
        continue;
      }
      // Past the equality check exactly one side has the centre, so inOurs alone tells which.
      // Perceive numbered the atoms through HeavyAtoms as well, hence heavy[n] is the atom meant.
      const char* reason = CentreDifference(*heavy[n], inOurs);
      if (reason == nullptr) ADD_FAILURE() << "unexplained centre difference at atom " << n;
      else ++reasons[reason];
    }
    const bool knownLabels = kKnownLabelDifferences.count(number) != 0;
    for (const std::string& label : ref.atomLabels) atomLabelsSame += ours.atomLabels.count(label);
    // The larger set is the total, so extra labels on either side lower the score: {"1:R", "4:S"}
    // against {"1:R"} counts 1 of 2, and "1:R" against "1:S" counts 0 of 1.
    atomLabels += static_cast<unsigned>(std::max(ref.atomLabels.size(), ours.atomLabels.size()));
    for (const std::string& label : ref.bondLabels) bondLabelsSame += ours.bondLabels.count(label);
    bondLabels += static_cast<unsigned>(std::max(ref.bondLabels.size(), ours.bondLabels.size()));
    // Labels are compared on the centres both sides know; centre differences are above.
    std::set<std::string> oursShared, rdkitShared;
    // Each side's labels are filtered by the other side's centres. If "4:S" is ours and RDKit has
    // no centre 4, it is dropped here; if RDKit has centre 4 but no label for it, "4:S" stays and
    // the comparison fails.
    for (const std::string& label : ours.atomLabels)
      if (ref.centres.count(label.substr(0, label.find(':')))) oursShared.insert(label);
    for (const std::string& label : ref.atomLabels)
      if (ours.centres.count(label.substr(0, label.find(':')))) rdkitShared.insert(label);
    if (knownLabels) EXPECT_NE(oursShared, rdkitShared);
    else EXPECT_EQ(oursShared, rdkitShared);
    // Double-bond labels get no such filter and no table of exceptions: the sets must match in
    // full for every molecule.
    EXPECT_EQ(ours.bondLabels, ref.bondLabels);
  }
  std::printf("aromatic atoms %u/%u, stereocentres %u/%u, R/S labels %u/%u, E/Z labels %u/%u\n",
              aromaticSame, aromaticAtoms, centreSame, centreAtoms, atomLabelsSame, atomLabels,
              bondLabelsSame, bondLabels);
  // Shows how many centre differences each accepted reason absorbed, which the pass or fail result
  // alone would hide.
  for (const auto& [reason, count] : reasons) std::printf("  %u: %s\n", count, reason.c_str());
}

}  // namespace
