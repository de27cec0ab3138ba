// MOL2 reading: record boundaries, titles and counts, atom types and elements, bond lines
// that make no bond, group bonds, charges and hydrogens from types, residues, and bad,
// truncated and hostile input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/formats/mol2_reader.h"
#include "chem/formats/mol_reader.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/model/residue.h"
#include "format_test_util.h"

namespace {

using namespace QvChem;
using QvFormatTest::Atoms;
using QvFormatTest::Bonds;
using QvFormatTest::Contains;
using QvFormatTest::Warnings;

// Composes MOL2 records as text, reads them and checks the atoms, bonds, charges and messages that
// result. Mol2 turns a list of Mol2Atom entries and bond strings into one record, and Read passes
// text through a qvmolistream to QvReadMolecule while collecting the warnings. Tests about record
// boundaries call QvReadMOL2Record directly or use ReadEveryRecord, because they need several
// records from one stream. Molecules are often reused: QvReadMolecule is expected to replace the
// old content, whereas the direct calls clear the molecule between records.
struct Mol2Atom {
  const char* name;
  const char* type;
  double charge = 0;
};

// Atom and bond ids are numbered from 1 in list order, so a bond string holds only the two atom
// ids and the type. A non-empty counts string replaces the counts line alone, which lets a record
// declare more or fewer lines than it has.
std::string Mol2(const std::string& name, const std::vector<Mol2Atom>& atoms,
                 const std::vector<std::string>& bonds, const std::string& counts = "") {
  std::string text = "@<TRIPOS>MOLECULE\n" + name + "\n";
  text += counts.empty() ? std::to_string(atoms.size()) + " " + std::to_string(bonds.size()) + " 1 0 0"
                         : counts;
  text += "\nSMALL\nGASTEIGER\n\n@<TRIPOS>ATOM\n";
  int id = 0;
  for (const Mol2Atom& a : atoms) {
    char line[512];
    ++id;
    // The id doubles as the x coordinate, so atom 2 is at 2.0000; the NaN case further down
    // searches for that text. The buffer leaves room for the 300-character name used in a later
    // test.
    std::snprintf(line, sizeof line, "%7d %-6s %9.4f %9.4f %9.4f %-6s 1 UNL1 %8.4f\n", id, a.name,
                  id * 1.0, 0.0, 0.0, a.type, a.charge);
    text += line;
  }
  text += "@<TRIPOS>BOND\n";
  int bondId = 0;
  for (const std::string& b : bonds) text += std::to_string(++bondId) + " " + b + "\n";
  return text;
}

// Returns the reader's verdict and, if asked, the text of the warnings. A flavour given by the
// caller replaces the default, so it has to include 0x4000 if that bit is still wanted.
bool Read(const std::string& text, QvGraphMolecule& mol, std::string* messages = nullptr,
          unsigned flavour = 0x4000) {
  qvmolistream in;
  in.SetFormat(QvFormat::MOL2);
  in.SetFlavor(QvFormat::MOL2, flavour);
  in.openstring(text);
  bool ok = false;
  const std::string printed = Warnings([&] { ok = QvReadMolecule(in, mol); });
  if (messages) *messages = printed;
  return ok;
}

TEST(Mol2ReaderTest, RecordsFollowOneAnother) {
  // The blanks around the name must be trimmed from the title, and the name of five asterisks in
  // the second record must read as an empty title.
  const std::string first = Mol2("  ethanol  ", {{"C1", "C.3"}, {"C2", "C.3"}, {"O1", "O.3"}}, {"1 2 1", "2 3 1"});
  const std::string second = Mol2("*****", {{"N1", "N.3"}}, {});
  qvmolistream in;
  in.SetFormat(QvFormat::MOL2);
  // A comment and a blank line precede the first header, and a section without atoms or bonds
  // stands between the records; neither may disturb the reading.
  ASSERT_TRUE(in.openstring("# made by hand\n\n" + first + "@<TRIPOS>SUBSTRUCTURE\n1 UNL1 1\n" + second));
  QvGraphMolecule mol;
  ASSERT_TRUE(QvReadMOL2Record(in, mol));
  EXPECT_STREQ(mol.GetTitle(), "ethanol");
  EXPECT_EQ(mol.NumBonds(), 2u);
  mol.Clear();
  // To see where its record ends, the first read has already consumed the eleven characters
  // "@<TRIPOS>MO" of the next header, so this one starts in the middle of that line.
  ASSERT_TRUE(QvReadMOL2Record(in, mol));  // from the "LECULE" rest of the header
  EXPECT_STREQ(mol.GetTitle(), "");
  EXPECT_EQ(mol.NumAtoms(), 1u);
  mol.Clear();
  EXPECT_FALSE(QvReadMOL2Record(in, mol));
}

TEST(Mol2ReaderTest, AtomTypesGiveElementsIsotopesAndHydrogens) {
  QvGraphMolecule mol;
  ASSERT_TRUE(Read(Mol2("t", {{"CA", "Any"}, {"HW", "H.spc"}, {"OW", "O.t3p"}, {"D1", "D"},
                              {"T1", "T"}, {"Cl1", "Cl"}, {"CA2", "Ca"}},
                        {"1 2 1"}),
                   mol));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  struct Expect {
    unsigned element, isotope;
    const char* type;
  };
  // Type Any says nothing about the element, so the name CA decides and gives carbon. D and T
  // become hydrogen with isotope 2 and 3. Those types and the water types are stored as Du, while
  // Cl and Ca are kept.
  const Expect expected[] = {{6, 0, "Du"}, {1, 0, "Du"}, {8, 0, "Du"}, {1, 2, "Du"},
                             {1, 3, "Du"}, {17, 0, "Cl"}, {20, 0, "Ca"}};
  for (size_t i = 0; i < atoms.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(atoms[i]->GetAtomicNum(), expected[i].element);
    EXPECT_EQ(atoms[i]->GetIsotope(), expected[i].isotope);
    EXPECT_STREQ(atoms[i]->GetType(), expected[i].type);
  }
  // Atom names by themselves.
  struct Name {
    const char* name;
    unsigned element;
  };
  // Case matters where a name could be read two ways: CA, HG1 and NA are carbon, hydrogen and
  // nitrogen, while Ca1, Hg and Na are metals. CL2, FE, ZN and MG give the two-letter element even
  // in capitals. A lone pair or an empty name gives 0.
  const Name names[] = {{"CA", 6}, {"Ca1", 20}, {"CL2", 17}, {"HG1", 1}, {"Hg", 80}, {"NA", 7},
                        {"Na", 11}, {"FE", 26}, {"ZN", 30}, {"MG", 12}, {"LP1", 0}, {"", 0}};
  for (const Name& n : names) EXPECT_EQ(QvGetAtomicNumFromAtomName(n.name), n.element) << n.name;

  // Without hydrogen atoms the types give the hydrogens; with one explicit, none are added.
  ASSERT_TRUE(Read(Mol2("t", {{"C1", "C.3"}, {"N1", "N.3"}, {"O1", "O.3"}}, {"1 2 1", "2 3 1"}), mol));
  // Each count is the usual valence less the bonds drawn: 4 - 1 for the carbon, 3 - 2 for the
  // nitrogen and 2 - 1 for the oxygen.
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(Atoms(mol)[1]->GetImplicitHCount(), 1u);
  EXPECT_EQ(Atoms(mol)[2]->GetImplicitHCount(), 1u);
  ASSERT_TRUE(Read(Mol2("t", {{"C1", "C.3"}, {"N1", "N.3"}, {"H1", "H"}}, {"1 2 1", "2 3 1"}), mol));
  // One hydrogen atom in the record means that hydrogens are written out, so even this carbon with
  // a single bond gets none added.
  EXPECT_EQ(Atoms(mol)[0]->GetImplicitHCount(), 0u);
}

TEST(Mol2ReaderTest, BondLinesThatMakeNoBond) {
  QvGraphMolecule mol;
  // Of the seven lines only "1 2 1" makes a bond. The others join an atom to itself, name atom 5
  // of four, repeat a pair in reverse, or have the type nc or du, in either case of letters.
  ASSERT_TRUE(Read(Mol2("t", {{"C1", "C.3"}, {"C2", "C.3"}, {"C3", "C.3"}, {"C4", "C.3"}},
                        {"1 1 1", "1 5 1", "1 2 1", "2 1 2", "2 3 nc", "3 4 du", "4 2 NC"}),
                   mol));
  ASSERT_EQ(mol.NumBonds(), 1u);
  // Type 1 shows that the first line for a pair wins and the later double bond is ignored.
  EXPECT_STREQ(Bonds(mol)[0]->GetType(), "1");
}

TEST(Mol2ReaderTest, GroupBondsAndCharges) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<unsigned> orders;
    std::vector<int> charges;
  };
  // Orders follow the bond lines and charges the atom lines. For the carboxylate the first oxygen
  // takes the double bond and the second the charge of -1. The nitro group gets two double bonds
  // and no charges. Around C.cat the bonds all become single and the carbon carries +1.
  const Case cases[] = {
      {"carboxylate", Mol2("t", {{"C1", "C.3"}, {"C2", "C.2"}, {"O1", "O.co2"}, {"O2", "O.co2"}},
                           {"1 2 1", "2 3 ar", "2 4 ar"}),
       {1, 2, 1}, {0, 0, 0, -1}},
      {"nitro", Mol2("t", {{"C1", "C.3"}, {"N1", "N.pl3"}, {"O1", "O.2"}, {"O2", "O.2"}},
                     {"1 2 1", "2 3 ar", "2 4 ar"}),
       {1, 2, 2}, {0, 0, 0, 0}},
      {"guanidinium", Mol2("t", {{"C1", "C.cat"}, {"N1", "N.pl3"}, {"N2", "N.pl3"}, {"N3", "N.pl3"}},
                           {"1 2 ar", "1 3 ar", "1 4 ar"}),
       {1, 1, 1}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    QvGraphMolecule mol;
    ASSERT_TRUE(Read(c.text, mol));
    std::vector<unsigned> orders;
    for (const QvBondBase* bond : Bonds(mol)) orders.push_back(bond->GetOrder());
    std::vector<int> charges;
    for (const QvAtomBase* atom : Atoms(mol)) charges.push_back(atom->GetFormalCharge());
    EXPECT_EQ(orders, c.orders);
    EXPECT_EQ(charges, c.charges);
  }
  // A carboxylate's singly bonded oxygen gets no hydrogen.
  QvGraphMolecule acid;
  ASSERT_TRUE(Read(cases[0].text, acid));
  EXPECT_EQ(Atoms(acid)[3]->GetTotalHCount(), 0u);
}

TEST(Mol2ReaderTest, AromaticNitrogensTypedNArAreChargedOnlyWhenTheRingNeedsIt) {
  // N-methylpyrrole as written with every ring atom aromatic: neutral; N-methylpyridinium: +1.
  const std::string pyrrole = Mol2("pyrrole", {{"N1", "N.ar"}, {"C1", "C.ar"}, {"C2", "C.ar"}, {"C3", "C.ar"},
                                               {"C4", "C.ar"}, {"C5", "C.3"}},
                                   {"1 2 ar", "2 3 ar", "3 4 ar", "4 5 ar", "5 1 ar", "1 6 1"});
  const std::string pyridinium = Mol2("pyridinium", {{"N1", "N.ar"}, {"C1", "C.ar"}, {"C2", "C.ar"}, {"C3", "C.ar"},
                                                     {"C4", "C.ar"}, {"C5", "C.ar"}, {"C6", "C.3"}},
                                      {"1 2 ar", "2 3 ar", "3 4 ar", "4 5 ar", "5 6 ar", "6 1 ar", "1 7 1"});
  QvGraphMolecule mol;
  ASSERT_TRUE(Read(pyrrole, mol));
  EXPECT_EQ(Atoms(mol)[0]->GetFormalCharge(), 0);
  EXPECT_TRUE(Atoms(mol)[0]->IsAromatic());
  EXPECT_EQ(Atoms(mol)[1]->GetImplicitHCount(), 1u);
  ASSERT_TRUE(Read(pyridinium, mol));
  EXPECT_EQ(Atoms(mol)[0]->GetFormalCharge(), 1);
  EXPECT_TRUE(Atoms(mol)[0]->IsAromatic());
}

TEST(Mol2ReaderTest, NamesAndResiduesFlavour) {
  // The counts line has only two numbers and the molecule type and charge lines are absent, which
  // the reader must accept. The second atom has residue number 0 and the name <0>, which stand for
  // no residue.
  const std::string text =
      "@<TRIPOS>MOLECULE\nt\n2 0\n@<TRIPOS>ATOM\n"
      "1 N1 0 0 0 N.4 1 ALA1 0.5\n2 X 1 0 0 Weird.type 0 <0> -0.5\n";
  QvGraphMolecule mol;
  // Adds bit 0x2 to the flavour the other tests use.
  ASSERT_TRUE(Read(text, mol, nullptr, 0x4002));
  const std::vector<QvAtomBase*> atoms = Atoms(mol);
  // The unknown type is kept word for word here, whereas the test of atom types, without bit 0x2,
  // expects Du for Any.
  EXPECT_STREQ(atoms[1]->GetType(), "Weird.type");
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 7u);
  ASSERT_TRUE(QvHasResidue(*atoms[0]));
  EXPECT_EQ(QvAtomGetResidue(*atoms[0]).GetName(), "ALA1");
  EXPECT_EQ(QvAtomGetResidue(*atoms[0]).GetResidueNumber(), 1);
  EXPECT_FALSE(QvHasResidue(*atoms[1]));
  EXPECT_DOUBLE_EQ(atoms[0]->GetPartialCharge(), 0.5);
}

TEST(Mol2ReaderTest, BadTruncatedAndHostileInput) {
  QvGraphMolecule mol;
  std::string messages;
  EXPECT_FALSE(Read("@<TRIPOS>MOLECULE\nt\nno counts\n", mol, &messages));
  EXPECT_TRUE(Contains(messages, "Malformed atom and bond count block in MOL2 format = (no counts)"));
  EXPECT_FALSE(Read("@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n", mol, &messages));
  EXPECT_TRUE(Contains(messages, "Invalid number of atoms in MOL2 format = (@<TRIPOS>ATOM)"));
  // A line that starts with a non-ASCII byte fails its record; reading goes on after it.
  EXPECT_TRUE(Read("\xe9\n" + Mol2("t", {{"C1", "C.3"}}, {}), mol, &messages));
  EXPECT_TRUE(Contains(messages,
                       "Unable to read MOL2 file: a line begins with the byte 0xE9, which "
                       "is not ASCII text; the input is not a MOL2 file."));
  // Text of another kind says so; comments and blank lines are no other kind.
  EXPECT_FALSE(Read("ethanol\n  sketch\n\nM  END\n$$$$\n", mol, &messages));
  EXPECT_TRUE(Contains(messages,
                       "Unable to read MOL2 file: no line of the input begins a @<TRIPOS>MOLECULE "
                       "record; the input is not a MOL2 file."));
  EXPECT_FALSE(Read("# written by hand\n\n  \n", mol, &messages));
  EXPECT_FALSE(Contains(messages, "not a MOL2 file"));
  // Non-ASCII bytes inside a line are taken as they are.
  EXPECT_TRUE(Read(Mol2("caf\xc3\xa9", {{"C1", "C.3"}}, {}), mol));
  // A counts line far beyond the lines that follow: the record is cut short, and the one
  // before it is kept.
  qvmolistream in;
  in.SetFormat(QvFormat::MOL2);
  // The second record declares 999999999 atoms and bonds but has one atom line, so the end of the
  // input has to stop the reader, not the declared count.
  in.openstring(Mol2("whole", {{"C1", "C.3"}}, {}) +
                Mol2("cut", {{"C1", "C.3"}}, {}, "999999999 999999999"));
  ASSERT_TRUE(QvReadMolecule(in, mol));
  EXPECT_STREQ(mol.GetTitle(), "whole");
  // Starts as true so that the check below passes only if the read really ran and failed.
  bool ok = true;
  messages = Warnings([&] { ok = QvReadMolecule(in, mol); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Contains(messages, "MOL2 record \"cut\" is cut short by the end of the input"));
  // Tokens longer than 79 characters are cut, not overflowed.
  const std::string longName(300, 'N');
  ASSERT_TRUE(Read(Mol2("t", {{longName.c_str(), "N.3"}}, {}), mol));
  EXPECT_EQ(std::string(Atoms(mol)[0]->GetName()).size(), 79u);
  // The element comes from the type N.3, so cutting the name does not affect it.
  EXPECT_EQ(Atoms(mol)[0]->GetAtomicNum(), 7u);
}

// A damaged record between two good ones: both come back, the damaged one is one failed
// record, named, with a warning that says what is wrong.
TEST(Mol2ReaderTest, DamagedRecordsFailBetweenGoodOnes) {
  const std::string before = Mol2("before", {{"C1", "C.3"}, {"O1", "O.3"}}, {"1 2 1"});
  const std::string after = Mol2("after", {{"N1", "N.3"}}, {});
  const std::string bad = Mol2("bad", {{"C1", "C.3"}, {"C2", "C.3"}}, {"1 2 1"});
  // Works on a fresh copy of the bad record, so the damages do not add up, and changes the first
  // match only. If the text to replace is not found, std::string::replace throws, so a case cannot
  // pass unnoticed with an undamaged record.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = bad;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* why;
    std::string record;
    const char* fault;
  };
  // The header has two cases because the reader recognises a record by its first eleven bytes,
  // "@<TRIPOS>MO". TRIPAS spoils those, while MOLXCULE passes them and is wrong only in the rest
  // of the line.
  const Case cases[] = {
      {"header damaged before its 11th byte", replaced("@<TRIPOS>MOLECULE", "@<TRIPAS>MOLECULE"),
       "MOL2 header line \"@<TRIPAS>MOLECULE\" is damaged"},
      {"header damaged after its 11th byte", replaced("@<TRIPOS>MOLECULE", "@<TRIPOS>MOLXCULE"),
       "MOL2 header line \"@<TRIPOS>MOLXCULE\" is damaged"},
      {"malformed bond line", replaced("1 1 2 1", "1 ar 2 1"), "Malformed bond line in MOL2 record \"bad\": 1 ar 2 1"},
      {"fewer atom lines than declared", replaced("2 1 1 0 0", "3 1 1 0 0"),
       "MOL2 record \"bad\" has 2 atom lines where it declares 3"},
      {"NaN coordinate", replaced("2.0000", "nan"), "Non-finite coordinate of atom 2 in MOL2 record \"bad\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
        before + c.record + after, QvFormat::MOL2);
    EXPECT_EQ(read.titles, (std::vector<std::string>{"before", "after"}));
    // Exactly one failure: the damage must not be counted twice, nor swallow the good record that
    // follows.
    EXPECT_EQ(read.failures, 1u);
    // The name is reported even when the header is the damaged part, so the reader still has to
    // get as far as the title line.
    EXPECT_TRUE(Contains(read.warnings, "Error reading molecule \"bad\"")) << read.warnings;
    EXPECT_TRUE(Contains(read.warnings, c.fault)) << read.warnings;
  }
  // Bond lines beyond the declared count are dropped with a warning; the record stands.
  const auto read = QvFormatTest::ReadEveryRecord<qvmolistream, QvGraphMolecule>(
      before + replaced("1 1 2 1\n", "1 1 2 1\n2 2 1 1\n") + after, QvFormat::MOL2);
  EXPECT_EQ(read.titles, (std::vector<std::string>{"before", "bad", "after"}));
  EXPECT_EQ(read.failures, 0u);
  EXPECT_TRUE(Contains(read.warnings, "MOL2 record \"bad\" has 1 bond lines beyond its count of 1")) << read.warnings;
}

}  // namespace
