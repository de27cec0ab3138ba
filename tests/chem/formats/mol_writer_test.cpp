// The writer dispatch: status codes, one SD record per conformer with the molecule's and the
// conformer's items, SD values that must read back as written, the const form, strings,
// formats without writers, failing streams and the biopolymer atom limit.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mdl_stereo.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/model/residue.h"
#include "chem/smiles/smiles_to_mol.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

constexpr unsigned kDefault = ~0u;  // the format's default flavour; MDL without the time stamp

// Writes with the flavour given; the text written.
std::string Write(QvMolBase& mol, unsigned format, unsigned status = 0, unsigned flavour = kDefault,
                  std::string* messages = nullptr) {
  qvmolostream out;
  out.SetFormat(format);
  const bool mdl = format == QvFormat::MDL || format == QvFormat::SDF;
  out.SetFlavor(format, flavour != kDefault ? flavour : QvGetDefaultOFlavor(format) | (mdl ? 0x800 : 0));
  out.openstring();
  unsigned result = 99;
  const std::string printed = Warnings([&] { result = QvWriteMolecule(out, mol); });
  EXPECT_EQ(result, status) << printed;
  if (messages) *messages = printed;
  return out.GetString();
}

std::vector<QvGraphMolecule> ReadAll(const std::string& text, unsigned format = QvFormat::SDF) {
  qvmolistream in;
  in.SetFormat(format);
  std::vector<QvGraphMolecule> mols;
  if (!in.openstring(text)) return mols;
  QvGraphMolecule mol;
  while (QvReadMolecule(in, mol)) mols.emplace_back(mol);
  EXPECT_EQ(in.GetErrorCount(), 0u);
  return mols;
}

std::vector<std::pair<std::string, std::string>> Items(const QvMolBase& mol) {
  std::vector<std::pair<std::string, std::string>> items;
  std::unique_ptr<QvSystem::QvIterBase<QvSDDataPair>> it(QvGetSDDataPairList(mol));
  for (; it && it->IsValid(); it->Next()) items.push_back({it->Target()->tag, it->Target()->value});
  return items;
}

TEST(MolWriterTest, ConformersBecomeRecordsWithTheirItems) {
  QvGraphMolecule ethanol;
  ASSERT_TRUE(QvSmilesToMol(ethanol, "CCO"));
  QvMCMol<float> mol(ethanol);
  mol.SetTitle("ethanol");
  QvAddSDData(mol, "source", "test");
  for (int i = 0; i < 2; ++i) mol.NewConf(mol.GetActive());
  int n = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvConfBase>> confs(mol.GetConfs());
  for (; confs->IsValid(); confs->Next(), ++n) {
    QvAddSDData(*confs->Target(), "energy", std::to_string(n));
    if (n == 1) confs->Target()->SetTitle("second");
  }
  QvConfBase* active = mol.GetActive();
  const std::string text = Write(mol, QvFormat::SDF);
  const std::vector<QvGraphMolecule> records = ReadAll(text);
  ASSERT_EQ(records.size(), 3u);
  const char* titles[] = {"ethanol", "second", "ethanol"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(records[i].GetTitle(), titles[i]);
    EXPECT_EQ(Items(records[i]), (std::vector<std::pair<std::string, std::string>>{
                                     {"source", "test"}, {"energy", std::to_string(i)}}));
  }
  // The molecule is given back as it was.
  EXPECT_EQ(Items(mol), (std::vector<std::pair<std::string, std::string>>{{"source", "test"}}));
  EXPECT_EQ(mol.GetActive(), active);
  EXPECT_STREQ(mol.GetMCMolTitle(), "ethanol");

  QvMCMol<float> none(ethanol);
  none.DeleteConfs();
  std::string messages;
  EXPECT_EQ(Write(none, QvFormat::SDF, QvWriteStatus::NoConformers, kDefault, &messages), "");
  EXPECT_TRUE(Contains(messages, "unable to write QvMCMolBase without any conformers!"));
}

TEST(MolWriterTest, SdValuesReadBackAsWritten) {
  struct Case {
    std::string value;
    std::string written;  // the value lines as they stand in the file
    std::string read;     // what the reader makes of them
    bool warns;
  };
  const Case cases[] = {
      {"a\n\nb", "a\nb", "a\nb", false},
      {"a\n\n\nb", "a\nb", "a\nb", false},
      {"\nleading\n", "leading", "leading", false},
      {"", "", "", false},
      {"x\n$$$$\ny", "x\n $$$$\ny", "x\n $$$$\ny", true},
      {"> <not a tag>", " > <not a tag>", " > <not a tag>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, "C"));
    QvAddSDData(mol, "item", c.value);
    QvAddSDData(mol, "next", "after");
    std::string messages;
    const std::string text = Write(mol, QvFormat::SDF, 0, kDefault, &messages);
    const std::string expected = "> <item>\n" + (c.written.empty() ? "" : c.written + "\n") +
                                 "\n> <next>\nafter\n\n$$$$\n";
    EXPECT_TRUE(Contains(text, expected)) << text;
    EXPECT_EQ(Contains(messages, "a blank is written before them"), c.warns) << messages;
    const std::vector<QvGraphMolecule> back = ReadAll(text + text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(Items(back[1]), (std::vector<std::pair<std::string, std::string>>{
                                  {"item", c.read}, {"next", "after"}}));
  }
}

TEST(MolWriterTest, ConstWriteLeavesTheMoleculeAlone) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "C[C@H](N)c1ccccc1"));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  std::vector<QvAtomBase*> nbrs;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> it(atoms[1]->GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->Target());
  const unsigned stereo = atoms[1]->GetStereo(nbrs, QvAtomStereo::Tetra);
  ASSERT_NE(stereo, 0u);
  std::string text;
  ASSERT_TRUE(QvWriteMolToString(text, QvFormat::SDF, 0x4117 | 0x800, false, mol));
  EXPECT_TRUE(atoms[4]->IsAromatic());
  EXPECT_EQ(mol.GetDimension(), 0u);
  EXPECT_FALSE(atoms[1]->HasData(QvMDLAtomParityTag()));
  EXPECT_EQ(atoms[1]->GetStereo(nbrs, QvAtomStereo::Tetra), stereo);
  // The record was laid out in 2D and got a wedge or hash on the centre.
  const std::vector<QvGraphMolecule> back = ReadAll(text);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].GetDimension(), 2u);
  EXPECT_TRUE(Contains(text, "  2  3  1  1") || Contains(text, "  2  3  1  6") ||
              Contains(text, "  2  1  1  1") || Contains(text, "  2  1  1  6"))
      << text;

  std::string gzipped;
  ASSERT_TRUE(QvWriteMolToString(gzipped, QvFormat::SDF, 0x4117 | 0x800, true, mol));
  qvmolistream in;
  in.SetFormat(QvFormat::SDF);
  in.SetGzip(true);
  ASSERT_TRUE(in.openstring(gzipped));
  QvGraphMolecule again;
  ASSERT_TRUE(QvReadMolecule(in, again));
  EXPECT_EQ(again.NumAtoms(), mol.NumAtoms());
}

TEST(MolWriterTest, FormatsAndStatusCodes) {
  QvGraphMolecule mol;
  ASSERT_TRUE(QvSmilesToMol(mol, "OCC(=O)[O-]"));
  mol.SetTitle("glycolate");
  EXPECT_EQ(Write(mol, QvFormat::MF), "C2H3O3- glycolate\n");
  EXPECT_EQ(Write(mol, QvFormat::MF, 0, 0x4000), "C2H3O3-\n");
  EXPECT_EQ(Write(mol, QvFormat::CAN), "C(C(=O)[O-])O glycolate\n");
  mol.SetTitle("");
  EXPECT_EQ(Write(mol, QvFormat::CAN), "C(C(=O)[O-])O\n");
  QvGraphMolecule empty;
  EXPECT_EQ(Write(empty, QvFormat::SMI), "");
  // Every writable format has a writer: no residues give no sequence; SLN is one line.
  EXPECT_EQ(Write(mol, QvFormat::FASTA), "");
  EXPECT_EQ(Write(mol, QvFormat::SLN), "OHCH2C(=O)O[-]\n");

  // A stream whose bytes cannot be written reports the failure.
  qvmolostream full;
  bool opened = false;
  Warnings([&] { opened = full.open("/dev/full"); });  // the name has no format extension
  ASSERT_TRUE(opened);
  full.SetFormat(QvFormat::SDF);
  unsigned status = 0;
  Warnings([&] {
    for (int i = 0; i < 2000 && status == 0; ++i) status = QvWriteMolecule(full, mol);
  });
  EXPECT_EQ(status, QvWriteStatus::Failed);
}

TEST(MolWriterTest, PdbAtomLimit) {
  // Any PDB writer: the dispatch reports molecules PDB cannot number.
  QvFormatHooks hooks = QvGetFormatHooks();
  hooks.writePDB = [](qvmolostream& out, const QvMolBase&, unsigned) {
    out << "END" << std::endl;
    return true;
  };
  const QvFormatHooks previous = QvSetFormatHooks(hooks);
  for (unsigned atoms : {99999u, 100000u}) {
    QvGraphMolecule mol;
    for (unsigned i = 0; i < atoms; ++i) mol.NewAtom(8u);
    std::string messages;
    Write(mol, QvFormat::PDB, atoms == 100000u ? 12u : 0u, kDefault,
          &messages);
    EXPECT_EQ(Contains(messages, "has too many atoms (100000) for PDB format."), atoms == 100000u);
  }
  QvSetFormatHooks(previous);
}

// The residue names each biopolymer writer was handed, in atom order.
std::string g_residues;
bool RecordResidues(const QvMolBase& mol) {
  g_residues.clear();
  for (QvAtomBase* atom : Atoms(mol)) g_residues += QvAtomGetResidue(*atom).GetName() + " ";
  return true;
}

TEST(MolWriterTest, BiopolymerWritersGetResidues) {
  // A peptide from SMILES has no residue records: the dispatch perceives them for PDB and mmCIF.
  QvFormatHooks hooks = QvGetFormatHooks();
  hooks.writePDB = [](qvmolostream&, const QvMolBase& mol, unsigned) { return RecordResidues(mol); };
  hooks.writeCIF = [](qvmolostream&, const QvMolBase& mol, unsigned) { return RecordResidues(mol); };
  const QvFormatHooks previous = QvSetFormatHooks(hooks);
  for (unsigned format : {QvFormat::PDB, QvFormat::MMCIF}) {
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, "NCC(=O)N[C@@H](C)C(=O)O"));
    Write(mol, format);
    // The writer's preparation may add hydrogens; every atom has a residue, in residue order.
    EXPECT_EQ(g_residues.rfind("GLY GLY GLY GLY ALA ALA ALA ALA ALA ALA ", 0), 0u) << g_residues;
    EXPECT_EQ(g_residues.find("GLY", 16), std::string::npos) << g_residues;
    EXPECT_FALSE(Contains(g_residues, "  ")) << g_residues;
  }
  QvSetFormatHooks(previous);
}

// No writer puts out a coordinate its reader would refuse or misread: a molecule with a
// non-finite coordinate is refused, naming the atom.
TEST(MolWriterTest, NonFiniteCoordinatesAreRefused) {
  for (unsigned format : {QvFormat::SDF, QvFormat::MOL2, QvFormat::XYZ, QvFormat::QVB,
                         QvFormat::QVZ, QvFormat::MMOD, QvFormat::MOPAC, QvFormat::CDX}) {
    SCOPED_TRACE(format);
    QvGraphMolecule mol;
    ASSERT_TRUE(QvSmilesToMol(mol, "CO"));
    mol.SetTitle("bad");
    mol.SetDimension(format == QvFormat::CDX ? 2 : 3);  // a 3D molecule is drawn anew
    mol.SetCoords(Atoms(mol)[1], 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    std::string messages;
    EXPECT_EQ(Write(mol, format, 13, kDefault, &messages), "");
    EXPECT_TRUE(Contains(messages, "Cannot write \"bad\"")) << messages;
    EXPECT_TRUE(Contains(messages, "atom 2 has a non-finite coordinate")) << messages;
  }
}

}  // namespace
