#include "chem/model/mol_base_impl.h"

#include <gtest/gtest.h>
#include <malloc.h>  // mallinfo2: what a molecule leaves on the heap

#include <memory>
#include <string>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"

namespace {

using QvChem::QvGraphMolecule;

struct AtomCase {
  unsigned atomicNum;
  unsigned isotope;
  const char* name;
  const char* why;
};

const AtomCase kAtomCases[] = {
    {6, 0, " CA ", "a PDB name of four columns"},
    {1, 2, " D  ", "an isotope"},
    {0, 0, "", "no element, an empty name"},
    {8, 0, "O5'", "a short name"},
    {26, 0, "FE", "two characters"},
    {7, 0, "A_LONG_NAME", "a name too long for the short entry"},
};

QvChem::QvResidue ResidueFor(unsigned k) {
  QvChem::QvResidue residue;
  residue.SetName(k % 2 ? "ALA" : "HOH");
  residue.SetChainID(k % 3 ? "A" : "B");
  residue.SetSubChainID("A");
  residue.SetResidueNumber(int(k / 4));
  residue.SetSequenceNumber(int(k / 4));
  residue.SetSerialNumber(int(k + 1));
  residue.SetFragmentNumber(1);
  residue.SetOccupancy(0.5f);
  residue.SetBFactor(float(k));
  residue.SetAlternateLocation(k % 5 ? ' ' : 'A');
  residue.SetHetAtom(k % 7 == 0);
  return residue;
}

// Everything an atom shows: fields, coordinates, name, residue record and the tags of its
// data entries in order, and whether it ends without work.
std::string Describe(const QvChem::QvMolBase& mol, QvChem::QvAtomBase& atom) {
  float x, y, z;
  mol.GetCoords(&atom, x, y, z);
  const QvChem::QvResidue& residue = QvChem::QvAtomGetResidue(atom);
  std::string text = std::to_string(atom.GetIdx()) + "|" + std::to_string(atom.GetAtomicNum()) +
                     "|" + std::to_string(atom.GetIsotope()) + "|" + atom.GetName() + "|" +
                     std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "|" +
                     QvChem::QvResidueToString(residue, ",") + "|" +
                     std::to_string(residue.GetSerialNumber()) + "," +
                     std::to_string(residue.GetOccupancy()) + "," +
                     std::to_string(residue.GetBFactor()) + "," +
                     std::to_string(residue.GetSequenceNumber()) + "," + residue.GetSubChainID() +
                     "," + std::to_string(residue.IsHetAtom()) + "|";
  std::unique_ptr<QvSystem::QvIterBase<QvSystem::QvBaseData>> entries(atom.GetDataIter());
  for (; entries && entries->IsValid(); entries->Next())
    text += std::to_string(entries->Target()->GetTag()) + ",";
  text += QvChem::QvAtomFindResidue(atom) != nullptr ? "|own" : "|typed";
  text += static_cast<QvChem::QvGraphAtom&>(atom).EndsWithoutWork() ? "|plain" : "|ends";
  return text;
}

// The one call gives what the separate calls give, atom by atom, while the coordinates grow
// from nothing (no room reserved) and with room reserved ahead.
TEST(MolBaseImplTest, ResidueAtomIsTheSeparateCallsAtom) {
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "room reserved" : "no room reserved");
    QvGraphMolecule combined, separate;
    if (reserved) {
      combined.ReserveAtoms(1000);
      separate.ReserveAtoms(1000);
    }
    // Flags set before an atom is made are cleared by it either way.
    combined.SetPerceived(QvChem::QvPerceived::Rings | QvChem::QvPerceived::AtomStereo, true);
    separate.SetPerceived(QvChem::QvPerceived::Rings | QvChem::QvPerceived::AtomStereo, true);
    std::vector<QvChem::QvAtomBase*> made, expected;
    for (unsigned k = 0; k < 300; ++k) {
      const AtomCase& c = kAtomCases[k % std::size(kAtomCases)];
      const QvChem::QvResidue residue = ResidueFor(k);
      const float x = 0.25f * float(k), y = -1.5f, z = float(k % 11);
      made.push_back(combined.GetState().NewResidueAtom(c.atomicNum, c.isotope, x, y, z,
                                                        c.name, residue));
      QvChem::QvAtomBase* atom = separate.NewAtom(0u);
      atom->SetAtomicNum(c.atomicNum);
      if (c.isotope != 0) atom->SetIsotope(c.isotope);
      separate.SetCoords(atom, x, y, z);
      atom->SetName(c.name);
      QvChem::QvAtomSetResidue(*atom, residue);
      expected.push_back(atom);
    }
    ASSERT_EQ(combined.NumAtoms(), separate.NumAtoms());
    EXPECT_EQ(combined.GetMaxAtomIdx(), separate.GetMaxAtomIdx());
    EXPECT_EQ(combined.GetState().GetCoordCapacity(), separate.GetState().GetCoordCapacity());
    EXPECT_FALSE(combined.HasPerceived(QvChem::QvPerceived::Rings));
    EXPECT_FALSE(combined.HasPerceived(QvChem::QvPerceived::AtomStereo));
    for (std::size_t k = 0; k < made.size(); ++k) {
      SCOPED_TRACE(kAtomCases[k % std::size(kAtomCases)].why);
      EXPECT_EQ(made[k], combined.GetState().GetAtomVector()[k]);
      EXPECT_EQ(Describe(combined, *made[k]), Describe(separate, *expected[k]));
    }
    // The atoms' entries are ordinary ones: edited, copied and deleted as any other.
    QvChem::QvResidue* own = QvChem::QvAtomFindResidue(*made[0]);
    ASSERT_NE(own, nullptr);
    own->SetResidueNumber(-4);
    made[1]->SetName("N1");
    QvGraphMolecule copy(combined);
    const std::vector<QvChem::QvAtomBase*>& copied = copy.GetState().GetAtomVector();
    EXPECT_EQ(QvChem::QvAtomGetResidue(*copied[0]).GetResidueNumber(), -4);
    EXPECT_STREQ(copied[1]->GetName(), "N1");
    EXPECT_TRUE(combined.DeleteAtom(made[2]));
    EXPECT_TRUE(combined.Sweep());
    EXPECT_EQ(combined.NumAtoms(), 299u);
  }
}

// An entry that counts its ends.
int gCountedEnds = 0;
class CountedEntry final : public QvSystem::QvBaseDataT<int> {
 public:
  using QvBaseDataT::QvBaseDataT;
  CountedEntry(const CountedEntry&) = default;
  ~CountedEntry() override { ++gCountedEnds; }
  CountedEntry* CreateCopy() const override { return new CountedEntry(*this); }
};

// Bytes the heap has handed out and not taken back.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// A molecule of reader's atoms skips them when it ends only while none has work to end: each
// way of giving one atom work (an entry on the heap, a bond list on the heap, a deletion,
// copied data, a store grown past its inline pointers) still has that atom ended. Seen as
// the entry's end and as the heap holding nothing more once such a molecule is gone.
TEST(MolBaseImplTest, ReaderAtomsWithWorkAreEndedWithTheirMolecule) {
  using Step = void (*)(QvGraphMolecule&, std::vector<QvChem::QvAtomBase*>&);
  struct Case {
    const char* why;
    Step step;
  };
  const Case cases[] = {
      {"nothing done", [](QvGraphMolecule&, std::vector<QvChem::QvAtomBase*>&) {}},
      {"a counted entry",
       [](QvGraphMolecule&, std::vector<QvChem::QvAtomBase*>& atoms) {
         atoms[150]->AddData(CountedEntry(9000, 1));
       }},
      {"a text entry",
       [](QvGraphMolecule&, std::vector<QvChem::QvAtomBase*>& atoms) {
         atoms[7]->SetData<std::string>(9001, std::string(100, 'x'));
       }},
      {"six bonds on one atom",
       [](QvGraphMolecule& mol, std::vector<QvChem::QvAtomBase*>& atoms) {
         for (unsigned k = 1; k <= 6; ++k) mol.NewBond(atoms[0], atoms[k], 1);
       }},
      {"a deleted atom",
       [](QvGraphMolecule& mol, std::vector<QvChem::QvAtomBase*>& atoms) {
         mol.DeleteAtom(atoms[3]);
       }},
      {"data copied over",
       [](QvGraphMolecule&, std::vector<QvChem::QvAtomBase*>& atoms) {
         atoms[5]->SetData<std::string>(9002, std::string(100, 'y'));
         atoms[6]->CopyDataFrom(*atoms[5]);
       }},
      {"more entries than inline pointers",
       [](QvGraphMolecule&, std::vector<QvChem::QvAtomBase*>& atoms) {
         atoms[9]->SetData<std::string>(9003, std::string(100, 'z'));
         atoms[9]->SetData<std::string>(9004, std::string(100, 'z'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto run = [&c] {
      QvGraphMolecule mol;
      std::vector<QvChem::QvAtomBase*> atoms;
      for (unsigned k = 0; k < 300; ++k)
        atoms.push_back(mol.GetState().NewResidueAtom(6, 0, float(k), 0, 0, " CA ", ResidueFor(k)));
      c.step(mol, atoms);
    };
    // Twice first, so that the pools hold what they keep between molecules.
    run();
    run();
    const int endsBefore = gCountedEnds;
    const std::size_t heapBefore = HeapInUse();
    run();
    EXPECT_EQ(HeapInUse(), heapBefore);
    if (std::string(c.why) == "a counted entry") {
      EXPECT_EQ(gCountedEnds, endsBefore + 2);  // the entry given and its copy on the atom
    }
  }
}

}  // namespace
