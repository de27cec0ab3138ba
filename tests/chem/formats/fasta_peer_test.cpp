// FASTA against RDKit: the SEQRES chains of rdkit-data's PDB files read here give, after
// neutralising the termini, RDKit's MolFromFASTA molecule (heavy-atom formula, canonical
// SMILES), and the FASTA written from them reads back in RDKit as the same sequence
// (fasta_peer.py). Also a long sequence read and written back. Skipped without RDKit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "foundation/error_handler.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace QvChem;

// The script does both outer steps: "extract" writes the source FASTA, this test turns each record
// into a SMILES and a FASTA record, and "compare" judges the three files through its exit status.
TEST(FASTAPeerTest, SeqresChainsAgainstMolFromFASTA) {
  // One PDB file stands in for the whole rdkit-data package as the probe.
  if (std::system("/usr/bin/python3 -c 'import rdkit' >/dev/null 2>&1") != 0 ||
      !fs::exists("/usr/share/RDKit/Contrib/CalcLigRMSD/data/6c83.pdb"))
    GTEST_SKIP() << "RDKit or rdkit-data absent";
  const QvTest::TempFolder scratch("fasta");
  const fs::path& dir = scratch.Path();
  const std::string script = (QvTest::TestSourceFolder(__FILE__) / "fasta_peer.py").string();
  const std::string source = (dir / "seqres.fasta").string();
  const std::string ours = (dir / "ours.ism").string(), written = (dir / "written.fasta").string();
  // Fatal on failure, since the later steps all need this file; the quotes keep paths with spaces
  // whole in the shell.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' extract '" + source + "'").c_str()), 0);
  {
    // The inner block destroys both writers before the compare run opens their files.
    qvmolistream in(source);
    qvmolostream smiles(ours), fasta(written);
    ASSERT_TRUE(smiles.IsValid() && fasta.IsValid());
    QvGraphMolecule mol;
    unsigned records = 0;
    while (QvReadMolecule(in, mol)) {
      ++records;
      EXPECT_EQ(QvWriteMolecule(smiles, mol), QvWriteStatus::Written);
      EXPECT_EQ(QvWriteMolecule(fasta, mol), QvWriteStatus::Written);
    }
    // The loop ends on any false return, so the exact count exposes a read that stops early.
    EXPECT_EQ(records, 6u);
  }
  EXPECT_EQ(std::system(("/usr/bin/python3 '" + script + "' compare '" + source + "' '" + ours +
                         "' '" + written + "'").c_str()), 0);
}

TEST(FASTAPeerTest, LongSequenceRoundTrip) {
  std::string sequence;
  const char letters[] = "ACDEFGHIKLMNPQRSTVWY";
  // 7 and 20 share no factor, so every 20 residues use each letter once, starting A, I, R, C
  // (indices 0, 7, 14, 1).
  for (unsigned i = 0; i < 10000; ++i) sequence += letters[(i * 7) % 20];
  std::string text = ">Id long\n";
  for (size_t i = 0; i < sequence.size(); i += 60) text += sequence.substr(i, 60) + "\n";
  QvGraphMolecule mol;
  qvmolistream in;
  // Text in memory has no file name to show its format.
  in.SetFormat(QvFormat::FASTA);
  ASSERT_TRUE(in.openstring(text));
  ASSERT_TRUE(QvReadMolecule(in, mol));
  // Requires more than 7 atoms per residue on average over the 10000 residues.
  EXPECT_GT(mol.NumAtoms(), 70000u);
  std::string out;
  ASSERT_TRUE(QvWriteMolToString(out, QvFormat::FASTA, 0, false, mol));
  std::string back;
  // Starts past the title line, then joins the sequence lines without their newlines, so the
  // writer may wrap at another width than the input's 60.
  for (size_t line = out.find('\n') + 1; line < out.size();) {
    const size_t end = out.find('\n', line);
    EXPECT_LE(end - line, 72u);
    back += out.substr(line, end - line);
    line = end + 1;
  }
  EXPECT_EQ(back, sequence);
}

}  // namespace
