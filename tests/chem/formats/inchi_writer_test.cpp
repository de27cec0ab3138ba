// InChI creation: option strings from flavours, known InChIs and keys, stereo of three-
// neighbour centres, the range checks and the size limit, wildcards, and the writers of the
// INCHI and INCHIKEY formats.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "chem/formats/inchi_reader.h"
#include "chem/formats/inchi_writer.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

std::string InChIOf(const std::string& smiles, unsigned flavour = 0x2, bool key = false) {
  QvGraphMolecule mol;
  EXPECT_TRUE(QvSmilesToMol(mol, smiles)) << smiles;
  const QvInChIOptions options(flavour);
  return key ? QvCreateInChIKey(mol, options) : QvCreateInChI(mol, options);
}

TEST(InChIWriterTest, OptionStringsFromFlavours) {
  struct Case {
    unsigned flavour;
    const char* options;
  };
  const Case cases[] = {
      {0x02, " /DoNotAddH /W60"},
      {0x00, " /DoNotAddH /SNon /W60"},
      {0x03, " /W60"},
      {0x22, " /DoNotAddH /SRel /W60"},
      {0x62, " /DoNotAddH /SRel /W60"},  // SRel wins over SRac
      {0x42, " /DoNotAddH /SRac /W60"},
      {0x1A, " /DoNotAddH /FixedH /RecMet /W60"},
  };
  for (const Case& c : cases) EXPECT_EQ(QvInChIOptionString(QvInChIOptions(c.flavour)), c.options) << c.flavour;
  QvInChIOptions all(0x02);
  all.SUU = all.SLUUD = all.NPZz = true;
  all.Timeout = 0;
  EXPECT_EQ(QvInChIOptionString(all), " /DoNotAddH /SUU /SLUUD /NPZz");
  EXPECT_TRUE(QvInChIOptions(0x04).GetChirality());
  EXPECT_FALSE(QvInChIOptions(0x04).GetStereo());
}

TEST(InChIWriterTest, KnownInChIsAndKeys) {
  struct Case {
    const char* smiles;
    const char* inchi;
    const char* key;
  };
  const Case cases[] = {
      {"CCO", "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", "LFQSCWFLJHTTHZ-UHFFFAOYSA-N"},
      {"c1ccccc1", "InChI=1S/C6H6/c1-2-4-6-5-3-1/h1-6H", "UHOVQNZJYSORNB-UHFFFAOYSA-N"},
      {"C[C@@H](C(=O)O)N", "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
       "QNAYBMKLOCPYGJ-REOHCLBHSA-N"},
      {"C/C=C/C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+", "IAQRGUVFOMOMEM-ONEGZZNKSA-N"},
      {"C/C=C\\C", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", "IAQRGUVFOMOMEM-ARJAWSKDSA-N"},
      {"[2H]C([2H])([2H])O", "InChI=1S/CH4O/c1-2/h2H,1H3/i1D3", "OKKJLVBELUTLKV-FIBGUPNXSA-N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_EQ(InChIOf(c.smiles), c.inchi);
    const std::string key = InChIOf(c.smiles, 0x2, true);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(key.size(), 27u);
  }
  // Without the stereo bit there is no stereo layer.
  EXPECT_EQ(InChIOf("C[C@@H](C(=O)O)N", 0x0), "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)");
  // Options reach the library: a fixed-H layer makes the InChI non-standard.
  EXPECT_EQ(InChIOf("Oc1ccccn1", 0x0A), "InChI=1/C5H5NO/c7-5-3-1-2-4-6-5/h1-4H,(H,6,7)/f/h7H");
}

TEST(InChIWriterTest, ThreeNeighbourCentresListThemselves) {
  // Sulfoxides, sulfonium ions and phosphines: the centre stands for its lone pair. Both
  // forms of each give different InChIs that read back to themselves.
  const char* const pairs[][2] = {
      {"C[S@](=O)CC", "C[S@@](=O)CC"},
      {"C[S@+](CC)CCC", "C[S@@+](CC)CCC"},
      {"C[P@](CC)c1ccccc1", "C[P@@](CC)c1ccccc1"},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    const std::string first = InChIOf(pair[0]), second = InChIOf(pair[1]);
    EXPECT_TRUE(Contains(first, "/t")) << first;
    EXPECT_NE(first, second);
    for (const std::string& inchi : {first, second}) {
      QvGraphMolecule back;
      ASSERT_TRUE(QvParseInChI(back, inchi));
      EXPECT_EQ(QvCreateInChI(back, QvInChIOptions(0x2)), inchi);
    }
  }
}

TEST(InChIWriterTest, RefusalsAndLimits) {
  struct Case {
    const char* why;
    std::string smiles;
    int charge;  // set on the first atom when not 0
    const char* warning;
  };
  const Case cases[] = {
      {"1,024 atoms", std::string(1024, 'C'), 0,
       "QvCreateInChI: InChI only supports molecules with between 1 and 1023 atoms! (note: "
       "large molecule support is experimental)"},
      {"no atoms", "", 0, "between 1 and 1023 atoms"},
      {"charge -200", "C", -200,
       "Unable to create InChI because of invalid formal charge: (int) -200 is less than the "
       "minimum (signed char) -128"},
      {"charge 300", "C", 300,
       "Unable to create InChI because of invalid formal charge: (int) 300 is greater than the "
       "maximum (signed char) 127"},
      {"tritium is the last hydrogen isotope", "[4H]C", 0, "does not support hydrogen isotopes beyond [3H]"},
      {"wildcard", "*C", 0, "with wild card atoms: QvAtomBase::GetAtomicNum() == 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    QvSmilesToMol(mol, c.smiles);
    if (c.charge != 0) QvFormatTest::Atoms(mol)[0]->SetFormalCharge(c.charge);
    std::string inchi = "x";
    const std::string messages = Warnings([&] { inchi = QvCreateInChI(mol, QvInChIOptions(0x2)); });
    EXPECT_EQ(inchi, "");
    EXPECT_TRUE(Contains(messages, c.warning)) << messages;
  }
  // 1,023 atoms are allowed.
  QvGraphMolecule big;
  QvSmilesToMol(big, std::string(340, 'C'));
  EXPECT_EQ(big.NumAtoms(), 340u);
  EXPECT_FALSE(QvCreateInChI(big, QvInChIOptions(0x2)).empty());
  // Wildcards with NPZz need the extended entry, which this library lacks.
  QvGraphMolecule wild;
  QvSmilesToMol(wild, "*C");
  QvInChIOptions npzz(0x2);
  npzz.NPZz = true;
  const std::string messages = Warnings([&] { EXPECT_EQ(QvCreateInChI(wild, npzz), ""); });
  EXPECT_TRUE(Contains(messages, "has no GetINCHIEx")) << messages;
}

TEST(InChIWriterTest, FormatWritersAndThreads) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "CCO"));
  mol.SetTitle("ethanol");
  std::string text;
  ASSERT_TRUE(QvWriteMolToString(text, QvFormat::INCHI, QvGetDefaultOFlavor(QvFormat::INCHI), false, mol));
  EXPECT_EQ(text, "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3 ethanol\n");
  ASSERT_TRUE(QvWriteMolToString(text, QvFormat::INCHIKEY, 0x4002, false, mol));
  EXPECT_EQ(text, "LFQSCWFLJHTTHZ-UHFFFAOYSA-N\n");
  // A molecule without an InChI is a failed write, not an empty line.
  QvGraphMolecule empty;
  Warnings([&] { EXPECT_FALSE(QvWriteMolToString(text, QvFormat::INCHI, 0x4002, false, empty)); });

  // The library is entered by one thread at a time.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&results, t] {
      for (int i = 0; i < 50; ++i) results[t] = InChIOf("C[C@@H](C(=O)O)N");
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& r : results) EXPECT_EQ(r, "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1");
}

}  // namespace
