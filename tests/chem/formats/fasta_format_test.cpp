// FASTA reading and writing: the header and title, residues from templates with their
// records and termini, line ends and case, bad characters, bracketed custom residues and
// their attachment, and the writer's chains, line width and left-out residues.

#include <gtest/gtest.h>

#include <string>

#include "chem/formats/fasta_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/residue_tables.h"
#include "chem/perception/residue_builder.h"
#include "chem/smiles/smiles_writer.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

struct Read {
  bool ok = false;
  std::string warnings;
};

Read ReadFASTA(const std::string& text, QvGraphMolecule& mol, unsigned flavour = 0) {
  qvmolistream in;
  in.SetFormat(QvFormat::FASTA);
  in.openstring(text);
  Read result;
  result.warnings = Warnings([&] { result.ok = QvReadFASTAFile(in, mol, flavour & 1, flavour & 2); });
  return result;
}

std::string Canonical(const QvMolBase& mol) {
  return QvCreateSmiles(mol);
}

const QvAtomBase* FindNamed(const QvMolBase& mol, const char* name, int residueNumber) {
  for (const QvAtomBase* atom : Atoms(mol))
    if (QvAtomGetResidue(*atom).GetResidueNumber() == residueNumber &&
        std::string(atom->GetName()) == name)
      return atom;
  return nullptr;
}

TEST(FASTAReaderTest, GlycylAlanineWithTermini) {
  QvGraphMolecule mol;
  const Read read = ReadFASTA(">Id 1ABC\nGA\n", mol);
  ASSERT_TRUE(read.ok) << read.warnings;
  EXPECT_STREQ(mol.GetTitle(), "1ABC");
  // Gly (N+) - Ala - OXT(-): 4 + 5 + 1 heavy atoms, no coordinates.
  EXPECT_EQ(mol.NumAtoms(), 10u);
  EXPECT_EQ(Canonical(mol), "C[C@@H](C(=O)[O-])NC(=O)C[NH3+]");
  const QvAtomBase* n1 = FindNamed(mol, " N  ", 1);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->GetFormalCharge(), 1);
  EXPECT_EQ(QvAtomGetResidue(*n1).GetName(), "GLY");
  const QvAtomBase* oxt = FindNamed(mol, " OXT", 2);
  ASSERT_NE(oxt, nullptr);
  EXPECT_EQ(oxt->GetFormalCharge(), -1);
  EXPECT_EQ(QvAtomGetResidue(*oxt).GetName(), "ALA");
  // Serial numbers run over the whole record; the OXT comes last.
  EXPECT_EQ(QvAtomGetResidue(*Atoms(mol)[0]).GetSerialNumber(), 1);
  EXPECT_EQ(QvAtomGetResidue(*oxt).GetSerialNumber(), 10);
  EXPECT_FLOAT_EQ(QvAtomGetResidue(*oxt).GetOccupancy(), 1.0f);
  EXPECT_EQ(QvAtomGetResidue(*oxt).GetFragmentNumber(), 1);
}

TEST(FASTAReaderTest, LinesCaseAndTitles) {
  struct Case { const char* text; const char* title; unsigned atoms; };
  const Case cases[] = {
      {">Id 1ABC\nGA\n", "1ABC", 10},
      {">Id 1ABC\r\nG\r\nA\r\n", "1ABC", 10},    // split over lines, CR LF ends
      {">  1ABC  \nga", "1ABC", 10},              // lower case, blanks around the title
      {">Idfoo\n", "foo", 0},                      // header only: true, no atoms
      {">\nG", "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvGraphMolecule mol;
    const Read read = ReadFASTA(c.text, mol);
    EXPECT_TRUE(read.ok) << read.warnings;
    EXPECT_STREQ(mol.GetTitle(), c.title);
    EXPECT_EQ(mol.NumAtoms(), c.atoms);
  }
  QvGraphMolecule mol;
  EXPECT_FALSE(ReadFASTA("GA\n", mol).ok);  // no header
  EXPECT_FALSE(ReadFASTA("", mol).ok);
}

TEST(FASTAReaderTest, ConsecutiveRecordsThroughTheStream) {
  qvmolistream in;
  in.SetFormat(QvFormat::FASTA);
  ASSERT_TRUE(in.openstring(">one\nG\n>two\n>three\nAA\n"));
  QvGraphMolecule mol;
  std::vector<std::pair<std::string, unsigned>> seen;
  while (QvReadMolecule(in, mol)) seen.emplace_back(mol.GetTitle(), mol.NumAtoms());
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {"one", 5}, {"three", 11}};  // the dispatch passes over records without atoms
  EXPECT_EQ(seen, expected);
}

TEST(FASTAReaderTest, CharactersThatAreNoResidue) {
  struct Case { const char* text; unsigned flavour; const char* warning; };
  const Case cases[] = {
      {">t\nG A\n", 0, "Unknown character encountered in FASTA reader: ' '"},
      {">t\nG*\n", 0, "Unknown character encountered in FASTA reader: '*'"},
      {">t\nGJ\n", 0, "Unknown character encountered in FASTA reader: 'J'"},
      {">t\nG\xC3\xA9\n", 0, "Unable to read FASTA character because of "},
      {">t\nG[NCC]\n", 0, "Unknown character encountered in FASTA reader: '['"},
      {">t\nG[NCC]\n", 1, "Unable to find custom residue: NCC"},
      {">t\nG[C1CC\n", 2, "Unable to interpret FASTA field as SMILES: C1CC"},
      {">t\nG[*C(=O)C]\n", 2, "Unable to find attachment on residue 0 with SMARTS"},
      {">t\nG[C(=O)C[*:1]*]\n", 2,
       "More than one atom attached to RGroup atom in SMILES, unable to determine how to attach it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QvGraphMolecule mol;
    const Read read = ReadFASTA(c.text, mol, c.flavour);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(Contains(read.warnings, c.warning)) << read.warnings;
    EXPECT_EQ(mol.NumAtoms(), 4u);  // the glycine stays, without a terminal oxygen
  }
}

TEST(FASTAReaderTest, SmilesResiduesAttachThroughRGroups) {
  // Map index 1: an acetyl on the N-terminal nitrogen, which loses its charge.
  QvGraphMolecule capped;
  const Read read = ReadFASTA(">t\nG[CC(=O)[*:1]]\n", capped, 2);
  ASSERT_TRUE(read.ok) << read.warnings;
  const QvAtomBase* n1 = FindNamed(capped, " N  ", 1);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->GetFormalCharge(), 0);
  EXPECT_EQ(n1->GetImplicitHCount(), 1u);
  // The glycine's carbonyl keeps its open valence: the custom residue ended the chain.
  EXPECT_EQ(Canonical(capped), "CC(=O)NC[C]=O");
  // Another map index names the carbonyl carbon of that residue; the custom residue ends
  // the chain, so no terminal oxygen is added.
  QvGraphMolecule amide;
  const Read again = ReadFASTA(">t\nGA[CN[*:2]]\n", amide, 2);
  ASSERT_TRUE(again.ok) << again.warnings;
  EXPECT_EQ(Canonical(amide), "C[C@@H](C(=O)NC)NC(=O)C[NH3+]");
  EXPECT_EQ(QvAtomGetResidue(*Atoms(amide).back()).GetResidueNumber(), 3);
  EXPECT_EQ(QvAtomGetResidue(*Atoms(amide).back()).GetName(), "CN[*:2]");
  // A residue before the custom one starts a new N-terminus after it.
  QvGraphMolecule split;
  ASSERT_TRUE(ReadFASTA(">t\nG[CN[*:1]]G\n", split, 2).ok);
  EXPECT_EQ(Canonical(split), "CNNC[C]=O.C(C(=O)[O-])[NH3+]");
}

// A protein with residue records only: chain, number and name per atom.
void AddChain(QvMolBase& mol, const char* chain, const char* letters, int model = 1) {
  QvAtomBase* link = nullptr;
  int serial = 1;
  int number = 1;
  for (const char* p = letters; *p; ++p) {
    QvResidue residue;
    residue.SetChainID(chain);
    residue.SetModelNumber(model);
    residue.SetResidueNumber(number++);
    unsigned code = 0;
    for (unsigned c = 1; c <= 23 && code == 0; ++c)
      if (QvGetAminoAcidCode(c) == *p) code = c;
    ASSERT_NE(code, 0u) << *p;
    residue.SetName(QvGetResidueName(code));
    link = QvAddResidueFromTemplate(mol, link, code - 1, residue, &serial, true, false);
  }
}

std::string WriteFASTA(QvMolBase& mol) {
  qvmolostream out;
  out.SetFormat(QvFormat::FASTA);
  out.openstring();
  EXPECT_EQ(QvWriteMolecule(out, mol), QvWriteStatus::Written);
  return out.GetString();
}

TEST(FASTAWriterTest, ChainsLineWidthAndLeftOutResidues) {
  QvGraphMolecule mol;
  mol.SetTitle("1ABC");
  AddChain(mol, "A", "MKWVTF");
  AddChain(mol, "B", "GA");
  // A water and an ion belong to no sequence and start no record.
  QvResidue water;
  water.SetName("HOH");
  water.SetChainID("B");
  water.SetResidueNumber(100);
  water.SetHetAtom(true);
  QvAtomSetResidue(*mol.NewAtom(8u), water);
  EXPECT_EQ(WriteFASTA(mol), ">IdA 1ABC\nMKWVTF\n>IdB 1ABC\nGA\n");

  QvGraphMolecule longChain;
  AddChain(longChain, " ", std::string(150, 'G').c_str());
  const std::string written = WriteFASTA(longChain);
  EXPECT_EQ(written, ">Id\n" + std::string(72, 'G') + "\n" + std::string(72, 'G') + "\n" +
                         std::string(6, 'G') + "\n");
  QvGraphMolecule exact;
  AddChain(exact, " ", std::string(72, 'A').c_str());
  EXPECT_EQ(WriteFASTA(exact), ">Id\n" + std::string(72, 'A') + "\n");
}

TEST(FASTAWriterTest, VariantNamesAndNucleotides) {
  QvGraphMolecule mol;
  const char* names[] = {"CYX", "HIP", "ASH", "  G", "  I", " DA", "UNK"};
  int number = 1;
  for (const char* name : names) {
    QvResidue residue;
    residue.SetName(name);
    residue.SetChainID("A");
    residue.SetResidueNumber(number++);
    QvAtomSetResidue(*mol.NewAtom(6u), residue);
  }
  EXPECT_EQ(WriteFASTA(mol), ">IdA\nCHGX\n");
}

TEST(FASTAWriterTest, ReadsBackWhatItWrites) {
  QvGraphMolecule mol;
  ASSERT_TRUE(ReadFASTA(">Id seq\nMKWVTFISLLFLFSSAYSRGVFRRDAHKSEVAHRFKDLGEENFKALVLIAFAQYLQQCPF\n", mol).ok);
  const std::string written = WriteFASTA(mol);
  EXPECT_EQ(written, ">Id seq\nMKWVTFISLLFLFSSAYSRGVFRRDAHKSEVAHRFKDLGEENFKALVLIAFAQYLQQCPF\n");
  QvGraphMolecule none;
  EXPECT_EQ(WriteFASTA(none), "");
}

}  // namespace
