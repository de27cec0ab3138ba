// InChI parsing: titles and auxiliary information, hydrogens and isotopes, charges, cis/trans
// and tetrahedral stereo, stereo groups, unsupported stereo, malformed text, and InChI files
// read through a stream.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/formats/inchi_reader.h"
#include "chem/formats/inchi_writer.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/group.h"
#include "chem/perception/cip.h"
#include "format_test_util.h"
#include "foundation/tag_registry.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

bool Parse(QvGraphMolecule& mol, const std::string& text, std::string* messages = nullptr) {
  bool ok = false;
  const std::string printed = Warnings([&] { ok = QvParseInChI(mol, text); });
  if (messages) *messages = printed;
  return ok;
}

TEST(InChIReaderTest, TitleAuxInfoAndHydrogens) {
  QvGraphMolecule mol;
  ASSERT_TRUE(Parse(mol, "InChI=1S/CH4/h1H4 methane"));
  ASSERT_EQ(mol.NumAtoms(), 1u);
  EXPECT_EQ(Atoms(mol)[0]->GetAtomicNum(), 6u);
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 4u);
  EXPECT_STREQ(mol.GetTitle(), "methane");

  QvGraphMolecule aux;
  ASSERT_TRUE(Parse(aux, "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3\nAuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:;;;"));
  EXPECT_EQ(aux.NumAtoms(), 3u);
  EXPECT_EQ(aux.GetData<std::string>(QvSystem::QvGetTag("InChIAuxInfo")),
            "AuxInfo=1/0/N:1,2,3/rA:3CCO/rB:s1;s2;/rC:;;;");

  // The deuterium layer gives hydrogen atoms of mass 2, kept through the hydrogen folding.
  QvGraphMolecule heavy;
  ASSERT_TRUE(Parse(heavy, "InChI=1S/CH4O/c1-2/h2H,1H3/i1D3"));
  unsigned deuterium = 0;
  for (const QvAtomBase* atom : Atoms(heavy))
    deuterium += atom->GetAtomicNum() == 1 && atom->GetIsotope() == 2 ? 1 : 0;
  EXPECT_EQ(deuterium, 3u);
  // Isotopes of heavy atoms come as shifts from the reference mass.
  QvGraphMolecule carbon13;
  ASSERT_TRUE(Parse(carbon13, "InChI=1S/CH4/h1H4/i1+1"));
  EXPECT_EQ(Atoms(carbon13)[0]->GetIsotope(), 13u);

  QvGraphMolecule hydrogen;
  ASSERT_TRUE(Parse(hydrogen, "InChI=1S/H2/h1H"));
  EXPECT_EQ(hydrogen.NumAtoms() + Atoms(hydrogen)[0]->GetImplicitHCount(), 2u);

  QvGraphMolecule acetate;
  ASSERT_TRUE(Parse(acetate, "InChI=1S/C2H4O2.Na/c1-2(3)4;/h1H3,(H,3,4);/q;+1/p-1"));
  int charge = 0;
  for (const QvAtomBase* atom : Atoms(acetate)) charge += atom->GetFormalCharge();
  EXPECT_EQ(charge, 0);
  EXPECT_EQ(acetate.NumBonds(), 3u);
}

TEST(InChIReaderTest, StereoReadsBackAsWritten) {
  struct Case {
    const char* inchi;
    unsigned centreCode;  // CIP code of the first atom with one, 0 when none is expected
    unsigned bondCode;    // CIP code of the double bond
  };
  const Case cases[] = {
      {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1", QvCIPAtom::S, 0},
      {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1", QvCIPAtom::R, 0},
      {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+", 0, QvCIPBond::E},
      {"InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", 0, QvCIPBond::Z},
      {"InChI=1S/C3H5Cl/c1-2-3-4/h2-3H,1H3/b3-2-", 0, QvCIPBond::Z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inchi);
    QvGraphMolecule mol;
    ASSERT_TRUE(Parse(mol, c.inchi));
    QvApplyGenericFlavor(mol, 0x4000, 2, true, 0, false);  // as the reader dispatch does
    unsigned centre = 0, bond = 0;
    for (const QvAtomBase* atom : Atoms(mol))
      if (!centre) centre = QvPerceiveAtomCIPStereo(mol, *atom) % 3;
    for (const QvBondBase* b : QvFormatTest::Bonds(mol))
      if (!bond && b->GetOrder() == 2) bond = QvPerceiveBondCIPStereo(mol, *b) % 3;
    EXPECT_EQ(centre, c.centreCode);
    EXPECT_EQ(bond, c.bondCode);
    EXPECT_EQ(QvCreateInChI(mol, QvInChIOptions(0x2)), c.inchi);
  }
}

TEST(InChIReaderTest, StereoGroupsAndUnsupportedStereo) {
  // Relative stereo of two centres: one "or" group; racemic: one "and" group.
  struct Case {
    const char* inchi;
    unsigned groupType;  // 0: no group
    const char* warning;
  };
  const Case cases[] = {
      {"InChI=1S/C4H8Cl2/c1-3(5)4(2)6/h3-4H,1-2H3/t3-,4-/s2", 2, nullptr},
      {"InChI=1S/C4H8Cl2/c1-3(5)4(2)6/h3-4H,1-2H3/t3-,4-/s3", 3, nullptr},
      {"InChI=1S/C4H8Cl2/c1-3(5)4(2)6/h3-4H,1-2H3/t3-,4-/m0/s1", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inchi);
    QvGraphMolecule mol;
    std::string messages;
    ASSERT_TRUE(Parse(mol, c.inchi, &messages)) << messages;
    std::unique_ptr<QvSystem::QvIterBase<QvGroupBase>> groups(mol.GetGroups(QvIsMDLStereoGroup()));
    if (c.groupType == 0) {
      EXPECT_FALSE(groups->IsValid());
    } else {
      ASSERT_TRUE(groups->IsValid());
      EXPECT_EQ(groups->Target()->GetGroupType(), c.groupType);
      EXPECT_EQ(groups->Target()->NumAtoms(), 2u);
    }
  }
  QvGraphMolecule ambiguous;
  std::string messages;
  Parse(ambiguous, "InChI=1/C4H8Cl2/c1-3(5)4(2)6/h3-4H,1-2H3/t3-,4-/s2/s3", &messages);
  EXPECT_EQ(ambiguous.NumGroups(), 0u);

  // Allene stereo: the molecule is built, with the warning, and the result is false.
  QvGraphMolecule allene;
  EXPECT_FALSE(Parse(allene, "InChI=1S/C5H8/c1-3-5-4-2/h3-4H,1-2H3/t5-/m0/s1", &messages));
  EXPECT_TRUE(Contains(messages, "Ignoring unsupported allene and cumulene stereochemistry")) << messages;
  EXPECT_EQ(allene.NumAtoms(), 5u);
}

TEST(InChIReaderTest, MalformedTextIsRefused) {
  const char* const texts[] = {
      "garbage", "InChI=1S/C2H6O/c1-2-9", "InChI=1S/", "", "AuxInfo=1/0/N:1",
      "InChI=1S/C99999H4", "InChI=1S/CH4/h1H4/q+999999999999", "\x01\xff\x7f InChI",
      // Atom numbers far beyond the formula: the library writes out of bounds on these.
      "InChI=1S/2C17H14O2.Cu/c111111111112*18-16(12-11-14-7-3-1-4-8-14)13-17(19)15-9-5-2-6-10",
      "InChI=1S/C2H6O/c1-2-30000/h3H,2H2,1H3", "InChI=1S/CH4/h99H4",
      // A connection layer that leaves atoms out (the library reads out of bounds on it).
      "InChI=1S/C7H9NO2/c10/h2-6,10H,1H3/b9-6+", "InChI=1S/C2H6O/c1-2/h3H,2H2,1H3",
      // Empty formula components; a bond listed twice.
      "InChI=1S/O.7", "InChI=1S/C2H6O./c1-2-3",
      // Hydrogen and stereo layers naming atoms beyond their component.
      "InChI=1S/C2H6O.CH4/c1-2-3;/h3H,2H2,1H3;5H4", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-9+",
      "InChI=1S/C26H21N/c1-5-13-21(14-6-1)25(22-15-7-2-8-16-22)27-26(23-17-9-3-10-18-23)"
      "23-19-11-4-12-20-24/h1-20,25H",
      // Cut texts the library still reads: no hydrogen layer, a count of 1 written out.
      "InChI=1S/C7H6O2/c1-5-4-6(8)2-3-7(5)9", "InChI=1S/C1",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    QvGraphMolecule mol;
    std::string messages;
    EXPECT_FALSE(Parse(mol, text, &messages));
    EXPECT_TRUE(Contains(messages, "QvParseInChI failed on '")) << messages;
    EXPECT_EQ(mol.NumAtoms(), 0u);
  }
}

TEST(InChIReaderTest, InChIFilesThroughAStream) {
  qvmolistream in;
  in.SetFormat(QvFormat::INCHI);
  ASSERT_TRUE(in.openstring(std::string("# comment\nInChI=1S/CH4/h1H4 methane\n\n"
                                        "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3 ethanol\n"
                                        "not an inchi\nInChI=1S/H2O/h1H2 water\n")));
  QvGraphMolecule mol;
  const char* titles[] = {"methane", "ethanol", "water"};
  std::string messages = Warnings([&] {
    for (const char* title : titles) {
      ASSERT_TRUE(QvReadMolecule(in, mol));
      EXPECT_STREQ(mol.GetTitle(), title);
    }
    EXPECT_FALSE(QvReadMolecule(in, mol));
  });
  EXPECT_EQ(in.GetErrorCount(), 1u);  // the line that is no InChI
  EXPECT_TRUE(Contains(messages, "QvParseInChI failed on 'not'")) << messages;
}

}  // namespace
