/*
 * Checks a dictionary of ring templates that gives a ring molecule ready-made 2D coordinates,
 * looked up by a SMILES key. The templates are made here: AddRingTemplate lays a key's ring on a
 * regular polygon of side 1, WriteTemplates puts such rings into a temporary file, and the tests
 * load that file into a dictionary of their own. The process-wide dictionary is only looked at,
 * never loaded, because one test depends on its being unloaded. The side of 1 lets a test
 * recognise template coordinates by their bond lengths.
 */
#include "chem/formats/ring_dictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "chem/depict/ring_dictionary_services.h"
#include "chem/depict/ring_system_layout.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/smiles_flag.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/tag_registry.h"
#include "format_test_util.h"
#include "tests/support/temp_paths.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;
using AtomIter = QvSystem::QvOwnedIter<QvAtomBase>;
using BondIter = QvSystem::QvOwnedIter<QvBondBase>;

// The tests look for leftovers and plant foreign data under this exact name, so its odd spelling
// has to stay equal to the one the dictionary uses on atoms.
const char kTagName[] = "__assigne_ring_coords_atom_tag";

// A single-ring template of key: the key molecule in canonical order on a regular polygon of
// side 1 whose vertices follow the ring.
void AddRingTemplate(qvmolostream& out, const std::string& key) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, key));
  QvCanonicalOrderAtoms(mol);
  const unsigned n = mol.NumAtoms();
  // A side of 1 subtends the angle 2 pi / n at the centre, which gives this radius. For n = 4 it
  // is 0.7071, and the corners (0.7071, 0) and (0, 0.7071) are 1 apart.
  const double radius = 0.5 / std::sin(M_PI / n);
  AtomIter first(mol.GetAtoms());
  QvAtomBase* previous = nullptr;
  QvAtomBase* atom = first->Target();
  for (unsigned k = 0; k < n; ++k) {
    mol.SetCoords(atom, radius * std::cos(2 * M_PI * k / n), radius * std::sin(2 * M_PI * k / n), 0.0);
    QvAtomBase* next = nullptr;
    // Canonical order need not follow the ring, so the walk goes from neighbour to neighbour. The
    // first atom has no previous one and takes whichever neighbour comes first; after that,
    // excluding the previous atom leaves one way on. This holds only for a single ring without
    // substituents.
    for (AtomIter nbr(atom->GetAtoms()); nbr->IsValid(); nbr->Next())
      if (nbr->Target() != previous && next == nullptr) next = nbr->Target();
    previous = atom;
    atom = next;
  }
  mol.SetDimension(2);
  mol.SetTitle(key);
  QvWriteMolecule(out, mol);
}

void WriteTemplates(const QvTest::TempFile& file, const std::vector<std::string>& keys) {
  qvmolostream out;
  EXPECT_TRUE(out.open(file.Path()));
  for (const std::string& key : keys) AddRingTemplate(out, key);
  out.close();
}

// The length is measured in the plane; z is fetched but not used.
double BondLength(const QvMolBase& mol, const QvBondBase& bond) {
  float a[3], b[3];
  mol.GetCoords(bond.GetBgn(), a[0], a[1], a[2]);
  mol.GetCoords(bond.GetEnd(), b[0], b[1], b[2]);
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

bool AnyAtomTagged(const QvMolBase& mol) {
  for (AtomIter it(mol.GetAtoms()); it->IsValid(); it->Next())
    if (it->Target()->HasData(kTagName)) return true;
  return false;
}

TEST(RingDictionaryTest, ProcessWideDictionaryIsMadeOnceAndStaysUnloaded) {
  std::vector<Qv2DRingDictionary*> seen(4, nullptr);
  std::vector<std::thread> threads;
  // The threads race for the first call. Each writes only its own slot, and the slots are read
  // after the joins, so no lock is needed here.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &QvGetRingDictionary(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<Qv2DRingDictionary*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_FALSE(QvGetRingDictionary().IsLoaded());
  // The layout's view of it, through the installed services.
  EXPECT_FALSE(QvRingDictionaryIsLoaded());
  QvGraphMolecule benzene;
  ASSERT_TRUE(QvSmilesToMol(benzene, "c1ccccc1"));
  EXPECT_FALSE(QvRingDictionaryAssignCoords(benzene));
  const Qv2DRingDictionaryCreatorOptions& options = QvGetRingDictionary().GetCreatorOptions();
  EXPECT_FALSE(options.GetSetting(1));
  EXPECT_TRUE(options.GetSetting(2) && options.GetSetting(3) && options.GetSetting(4));
}

TEST(RingDictionaryTest, FindKeyIsALowerBoundWithExactMatch) {
  Qv2DRingDictionary dictionary;
  EXPECT_EQ(dictionary.FindKey("C1CC1"), -1);
  const QvTest::TempFile templates("keys.sdf");
  WriteTemplates(templates, {"C1CC1", "C1CCC1"});
  ASSERT_TRUE(dictionary.Load(templates.Path()));
  EXPECT_TRUE(dictionary.IsLoaded());
  // The result is the template's position in the file, counted from 0.
  EXPECT_EQ(dictionary.FindKey("C1CC1"), 0);
  EXPECT_EQ(dictionary.FindKey("C1CCC1"), 1);
  EXPECT_EQ(dictionary.FindKey("C1CC"), -1);  // its lower bound is the longer C1CC1
  EXPECT_EQ(dictionary.FindKey(""), -1);
  // This key sorts after both templates, since its sixth character is C where C1CCC1 has 1. The
  // lower bound is then past the last entry and must not be read.
  EXPECT_EQ(dictionary.FindKey("C1CCCC1"), -1);

  const QvTest::TempFile unsorted("unsorted.sdf");
  WriteTemplates(unsorted, {"C1CCC1", "C1CC1"});
  EXPECT_TRUE(
      Contains(Warnings([&] { EXPECT_FALSE(dictionary.Load(unsorted.Path())); }), "ascending"));
  // A refused load leaves nothing behind, not even the two templates from the earlier successful
  // load: C1CC1 was at position 0 and is now unknown.
  EXPECT_FALSE(dictionary.IsLoaded());
  EXPECT_EQ(dictionary.FindKey("C1CC1"), -1);
}

TEST(RingDictionaryTest, AssignCoordsTakesTheTemplateOfEitherKey) {
  std::string macrocycleKey, cyclobutaneKey;
  {
    QvGraphMolecule ring;
    ASSERT_TRUE(QvSmilesToMol(ring, "C1CCCCCCCCCCC1"));
    // Only the large ring goes through the key form; the plain SMILES of cyclobutane already
    // serves as its key.
    QvRingDictionaryKeyForm(ring, false);
    QvCreateSmiles(macrocycleKey, ring, QvSmilesFlag::Default);
    ASSERT_TRUE(QvSmilesToMol(ring, "C1CCC1"));
    QvCreateSmiles(cyclobutaneKey, ring, QvSmilesFlag::Default);
  }
  const QvTest::TempFile templates("rings.sdf");
  // The order matters because Load refuses keys that are not ascending. The smaller ring closes
  // with 1 where the larger one still has C, and 1 sorts first.
  WriteTemplates(templates, {cyclobutaneKey, macrocycleKey});
  Qv2DRingDictionary dictionary;
  ASSERT_TRUE(dictionary.Load(templates.Path()));

  struct Case {
    const char* smiles;
    bool found;
  };
  const Case cases[] = {
      {"C1=CC(N)C1", false},            // a substituent atom makes another key
      {"C1=CCC1", true},                // first key
      {"[NH+]1CC=C1", true},            // charges, elements and double bonds reduced away
      {"C1CCCCC/C=C/CCCC1", true},      // a ring trans bond: found under the second key
      {"C1CCCCC1", false},              // no template
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, c.smiles));
    mol.SetDimension(2);
    EXPECT_EQ(dictionary.AssignCoords(mol), c.found);
    // The atom tags must be gone after a failed lookup as well as after a successful one.
    EXPECT_FALSE(AnyAtomTagged(mol));
    if (!c.found) continue;
    // Length 1 on every bond also shows that atoms were matched to template vertices in ring
    // order. With two neighbours of a square swapped, some bonds would run along its diagonal and
    // measure 1.414.
    for (BondIter bond(mol.GetBonds()); bond->IsValid(); bond->Next())
      EXPECT_NEAR(BondLength(mol, *bond->Target()), 1.0, 1e-4);
  }
}

TEST(RingDictionaryTest, ForeignDataUnderTheTagIsReportedAndRemoved) {
  const QvTest::TempFile templates("foreign.sdf");
  WriteTemplates(templates, {"C1CCC1"});
  Qv2DRingDictionary dictionary;
  ASSERT_TRUE(dictionary.Load(templates.Path()));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "C1CCC1"));
  AtomIter first(mol.GetAtoms());
  // An int is planted on one atom before the call. It must cause a warning, yet neither stop the
  // assignment nor remain on the atom afterwards.
  first->Target()->SetData<int>(kTagName, 7);
  bool assigned = false;
  const std::string warnings = Warnings([&] { assigned = dictionary.AssignCoords(mol); });
  EXPECT_TRUE(Contains(warnings, "data type mismatch found when using generic data")) << warnings;
  EXPECT_TRUE(assigned);
  EXPECT_FALSE(AnyAtomTagged(mol));
}

TEST(RingDictionaryTest, StereoKeyWriteRestoresTheMessageLevel) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "C1CCCCC/C=C/CCCC1"));
  // The level is read through a static call, so a change left behind would outlast this one key.
  // The ring trans bond in the molecule is what calls for the stereo key.
  const unsigned before = QvSystem::QvErrorHandler::GetLevel();
  std::string key;
  QvRingSystemTemplateIndex(mol, key);
  EXPECT_EQ(QvSystem::QvErrorHandler::GetLevel(), before);
}

}  // namespace
