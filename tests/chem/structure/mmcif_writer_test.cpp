/*
 * Checks the mmCIF text written for a molecule, by building small molecules, writing them and
 * reading single columns back from the result. A lone ligand becomes a chemical component
 * document, a larger structure gets atom sites, entities and connections. Text calls the formatter
 * directly; other tests write through a stream, where the flavour decides whether categories
 * stored with the molecule are kept or rebuilt. Stored data that cannot be used must stop the
 * write with nothing put out. Two tests also send data through both the reader and the writer, to
 * see that blank chains and sequence differences survive.
 */
#include "chem/structure/mmcif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/format_hooks.h"
#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/cif_metadata.h"
#include "structure_test_util.h"

namespace {

using QvChem::QvCIFMetadata;
using QvChem::QvCIFOptions;
using QvStructureTest::AddAtom;
using QvStructureTest::AtomSpec;
using QvStructureTest::Contains;
using QvStructureTest::Messages;
using Strings = std::vector<std::string>;

// Expectations are used here and not assertions, because a fatal assertion needs a function that
// returns void. A failed write is therefore reported, and the test goes on with whatever text
// there is.
std::string Text(const QvChem::QvMolBase& mol, const QvCIFOptions& options = QvCIFOptions()) {
  std::string text;
  std::size_t size = 0;
  EXPECT_TRUE(QvChem::QvMMCIFText(mol, text, size, options));
  EXPECT_EQ(size, text.size());
  return text;
}

// Values come back without their quotes. A missing category gives an empty list, so comparing with
// a filled list also proves that the category was written. The category name is given with its
// leading underscore and trailing dot.
Strings Column(const std::string& text, const char* category, const char* attribute) {
  QvCIFMetadata meta(text);
  const QvChem::QvCIFCategory* found = meta.GetCategory(category);
  return found != nullptr ? found->GetColumn(attribute) : Strings{};
}

// Ethanol as one residue LIG, with coordinates.
void BuildLigand(QvChem::QvMolBase& mol, bool residues) {
  mol.SetDimension(3);
  // The blank and the parentheses are chosen to test the block name: the written document starts
  // with data_myligand_1.
  mol.SetTitle("my ligand (1)");
  const AtomSpec specs[] = {{6, 0.0, 0.0, 0.0, "LIG", 1, "A", 1, 0, ' ', "C1"},
                            {6, 1.5, 0.0, 0.0, "LIG", 1, "A", 1, 0, ' ', "C2"},
                            {8, 2.0, 1.4, 0.0, "LIG", 1, "A", 1, 0, ' ', "O1"}};
  std::vector<QvChem::QvAtomBase*> atoms;
  for (const AtomSpec& spec : specs) {
    // Without residues the atoms get just an element, coordinates and a name. The writer then has
    // no component name to use, which is what the UNL test relies on.
    if (residues) {
      atoms.push_back(AddAtom(mol, spec));
    } else {
      QvChem::QvAtomBase* atom = mol.NewAtom(spec.atomicNum);
      mol.SetCoords(atom, spec.x, spec.y, spec.z);
      atom->SetName(spec.name);
      atoms.push_back(atom);
    }
  }
  mol.NewBond(atoms[0], atoms[1], 1);
  mol.NewBond(atoms[1], atoms[2], 1);
}

TEST(MMCIFWriterTest, LigandIsAChemicalComponentDocument) {
  QvChem::QvGraphMolecule mol;
  BuildLigand(mol, true);
  const std::string text = Text(mol);
  // gemmi 0.5 quotes every value holding an underscore.
  EXPECT_EQ(text.rfind("data_myligand_1\n#\n_entry.id 'myligand_1'\n", 0), 0u) << text;
  // A document for a single ligand has its coordinates in the component table and no atom site
  // table.
  EXPECT_EQ(text.find("_atom_site."), std::string::npos);
  const std::size_t comp = text.find("_chem_comp.id"), atom = text.find("_chem_comp_atom.comp_id"),
                    bond = text.find("_chem_comp_bond.comp_id");
  ASSERT_NE(comp, std::string::npos);
  EXPECT_LT(comp, atom);
  EXPECT_LT(atom, bond);
  EXPECT_LT(bond, text.find("_atom_type.")) << "the component tables come right after _entry.id";
  EXPECT_EQ(Column(text, "_chem_comp_atom.", "atom_id"), (Strings{"C1", "C2", "O1"}));
  EXPECT_EQ(Column(text, "_chem_comp_atom.", "model_Cartn_x"), (Strings{"0.000", "1.500", "2.000"}));
  EXPECT_EQ(Column(text, "_chem_comp_bond.", "atom_id_2"), (Strings{"C2", "O1"}));
  // C1 to C2 is 1.5. C2 to O1 is the root of 0.5 squared plus 1.4 squared, 2.21, which is 1.487 to
  // three decimals.
  EXPECT_EQ(Column(text, "_chem_comp_bond.", "value_dist"), (Strings{"1.500", "1.487"}));
  // The formula counts the three atoms present; the molecule has no hydrogen atoms and none are
  // added to the formula.
  EXPECT_EQ(Column(text, "_chem_comp.", "formula"), (Strings{"C2 O"}));
  EXPECT_EQ(Column(text, "_chem_comp.", "type"), (Strings{"non-polymer"}));
}

TEST(MMCIFWriterTest, MoleculeWithoutResiduesIsComponentUNL) {
  QvChem::QvGraphMolecule mol;
  BuildLigand(mol, false);
  const std::string text = Text(mol);
  // One UNL per atom, and two bond rows below for the two bonds.
  EXPECT_EQ(Column(text, "_chem_comp_atom.", "comp_id"), (Strings{"UNL", "UNL", "UNL"}));
  EXPECT_EQ(Column(text, "_chem_comp_bond.", "comp_id").size(), 2u);
}

// Two residues share the name LIG, with 10 and 12 atoms. One component table is written for the
// name, taken from the larger residue, so 12 rows are expected and not 10 or 22.
TEST(MMCIFWriterTest, LargestResidueIsTheTemplate) {
  QvChem::QvGraphMolecule mol;
  mol.SetDimension(3);
  for (int i = 0; i < 10; ++i) AddAtom(mol, {6, i * 1.5, 0.0, 0.0, "LIG", 1, "A", 1, 0, ' ', "C"});
  for (int i = 0; i < 12; ++i) AddAtom(mol, {6, i * 1.5, 9.0, 0.0, "LIG", 2, "A", 1, 0, ' ', "C"});
  const std::string text = Text(mol);
  EXPECT_EQ(Column(text, "_chem_comp_atom.", "comp_id").size(), 12u);
  EXPECT_TRUE(Column(text, "_chem_comp_atom.", "model_Cartn_x").empty())
      << "macromolecular documents carry no component coordinates";
  EXPECT_NE(text.find("_atom_site."), std::string::npos);
}

// A small protein: ALA 1 - CYS 2 - CYS 3 of chain A, CYS 10 of chain B bonded to both
// cysteines, a zinc on CYS 2, an ACE cap and a ligand bonded to ALA.
struct Protein {
  QvChem::QvGraphMolecule mol;
  // Atoms in the order they were added, so atoms[0] is the nitrogen of ALA 1. The molecule owns
  // them; these pointers are valid only as long as this object.
  std::vector<QvChem::QvAtomBase*> atoms;
  // Adds the atom to the molecule and to the list, and returns it so that the constructor can bond
  // it.
  QvChem::QvAtomBase* Add(unsigned z, const char* res, int num, const char* chain, const char* name,
                          double x) {
    atoms.push_back(AddAtom(mol, {z, x, 0.0, 0.0, res, num, chain, 1, 0, ' ', name}));
    return atoms.back();
  }
  Protein() {
    mol.SetDimension(3);
    mol.SetTitle("prot");
    QvChem::QvAtomBase* prevC = nullptr;
    std::vector<QvChem::QvAtomBase*> sulfurs;
    const char* names[] = {"ALA", "CYS", "CYS"};
    for (int r = 0; r < 3; ++r) {
      QvChem::QvAtomBase* n = Add(7, names[r], r + 1, "A", " N  ", r * 4.0);
      QvChem::QvAtomBase* ca = Add(6, names[r], r + 1, "A", " CA ", r * 4.0 + 1);
      QvChem::QvAtomBase* c = Add(6, names[r], r + 1, "A", " C  ", r * 4.0 + 2);
      QvChem::QvAtomBase* o = Add(8, names[r], r + 1, "A", " O  ", r * 4.0 + 3);
      mol.NewBond(n, ca, 1);
      mol.NewBond(ca, c, 1);
      mol.NewBond(c, o, 2);
      // Links the carbon of the previous residue to this nitrogen. The first residue has no
      // predecessor, hence the null check.
      if (prevC != nullptr) mol.NewBond(prevC, n, 1);
      prevC = c;
      // Residues 2 and 3 are the cysteines, so sulfurs[0] belongs to CYS 2 and sulfurs[1] to CYS
      // 3.
      if (r > 0) {
        QvChem::QvAtomBase* sg = Add(16, "CYS", r + 1, "A", " SG ", r * 4.0 + 0.5);
        mol.NewBond(ca, sg, 1);
        sulfurs.push_back(sg);
      }
    }
    // This residue consists of one sulfur bonded to both others, which gives two disulfide records
    // with a shared partner.
    QvChem::QvAtomBase* partner = Add(16, "CYS", 10, "B", " SG ", 20);
    mol.NewBond(sulfurs[0], partner, 1);
    mol.NewBond(sulfurs[1], partner, 1);
    // The chain is a blank on purpose: BlankChainsReadBackBlank follows it through writing and
    // reading. The sulfur is named first in the bond, so the zinc becomes the second partner of
    // its record.
    QvChem::QvAtomBase* zinc = Add(30, "ZN", 20, " ", "ZN  ", 30);
    mol.NewBond(sulfurs[0], zinc, 1);
    // The cap is bonded to nothing; it is here for its component entry.
    QvChem::QvAtomBase* ace = Add(6, "ACE", 0, "A", " C  ", 40);
    QvChem::QvAtomBase* lig = Add(6, "LIG", 30, "A", " C1 ", 50);
    mol.NewBond(lig, atoms[0], 1);
    (void)ace;
  }
};

// Names are numbered separately for each type, so the metal and the covalent record both start at
// 1. The covalent one is the bond from the ligand to ALA; the peptide bonds along the chain are
// not listed.
TEST(MMCIFWriterTest, ProteinComponentsAndConnections) {
  Protein protein;
  const std::string text = Text(protein.mol);
  EXPECT_EQ(Column(text, "_struct_conn.", "id"),
            (Strings{"disulf1", "disulf2", "metalc1", "covale1"}));
  EXPECT_EQ(Column(text, "_struct_conn.", "conn_type_id"),
            (Strings{"disulf", "disulf", "metalc", "covale"}));
  const Strings ids = Column(text, "_chem_comp.", "id");
  const Strings types = Column(text, "_chem_comp.", "type");
  const Strings names = Column(text, "_chem_comp.", "name");
  const Strings flags = Column(text, "_chem_comp.", "mon_nstd_flag");
  // ALA, CYS, ZN, ACE and LIG: CYS is listed once although three residues have that name. The
  // count comes first because the checks in the loop are skipped for a component that is missing.
  ASSERT_EQ(ids.size(), 5u);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    if (ids[i] == "ALA") {
      EXPECT_EQ(types[i], "L-peptide linking");
      EXPECT_EQ(flags[i], "y");
    }
    if (ids[i] == "ACE") {
      EXPECT_EQ(names[i], "ACETYL");
    }
    if (ids[i] == "ZN") {
      EXPECT_EQ(types[i], "non-polymer");
    }
  }
  // Entities are numbered.
  EXPECT_TRUE(Contains(text, " ZN ZN ")) << text;
  // Each identifier may contain digits only, so a chain or residue name used as an entity id would
  // be caught.
  for (const std::string& id : Column(text, "_entity.", "id"))
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
}

// The raw cells of a column, quotes kept.
Strings RawColumn(const std::string& text, const char* category, const char* attribute) {
  QvCIFMetadata meta(text);
  const QvChem::QvCIFCategory* found = meta.GetCategory(category);
  // The second argument keeps the quotes, so an empty name is seen as the two characters '' and
  // can be told from an unquoted placeholder.
  return found != nullptr ? found->GetColumn(attribute, true) : Strings{};
}

// The zinc's blank chain is written as the empty name, which the reader (and gemmi) read back
// as blank, in the atom sites and in the connection naming the zinc; '?' would read back as a
// chain named "?".
TEST(MMCIFWriterTest, BlankChainsReadBackBlank) {
  Protein protein;
  const std::string text = Text(protein.mol);
  // The metadata leaves the atom sites out: the zinc's row is found in the text.
  std::istringstream lines(text);
  unsigned zincRows = 0;
  for (std::string line; std::getline(lines, line);) {
    // Element and atom name stand next to each other in an atom row, so this text picks out the
    // zinc's row. A matching line has at least seven characters, which keeps the substring below
    // within bounds.
    if (!Contains(line, " ZN ZN ")) continue;
    ++zincRows;
    // Its author chain, the column before the model number.
    EXPECT_EQ(line.substr(line.size() - 5), " '' 1") << line;
  }
  // Without this count the check in the loop could pass by never running.
  EXPECT_EQ(zincRows, 1u);
  const Strings partners = RawColumn(text, "_struct_conn.", "ptnr2_auth_asym_id");
  const Strings types = Column(text, "_struct_conn.", "conn_type_id");
  ASSERT_EQ(partners.size(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i] == "metalc") {
      EXPECT_EQ(partners[i], "''");
    }
  }

  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::MMCIF);
  ASSERT_TRUE(in.openstring(text));
  QvChem::QvGraphMolecule back;
  ASSERT_TRUE(QvChem::QvReadMolecule(in, back));
  unsigned blank = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(back.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*atoms->Target());
    EXPECT_NE(r.GetChainID(), "?");
    // The residue name comes back padded to three characters, so the comparison has a leading
    // blank. Exactly one atom must match: the zinc.
    blank += r.GetName() == " ZN" && r.GetChainID().empty();
  }
  EXPECT_EQ(blank, 1u);
}

TEST(MMCIFWriterTest, ExistingConnectionNamesAreSkipped) {
  Protein protein;
  // gemmi names the connection of a LINK record covale1.
  // Columns 7 to 56 of a LINK record between LIG A 30 C1 and CYS A 3 SG; the molecule's own
  // LIG-ALA bond then needs the next name.
  const std::string link = std::string(6, ' ') + " C1  LIG A  30 " + std::string(15, ' ') +
                           " SG  CYS A   3";
  // The record name fills columns 1 to 6, so the stored text starts at column 7. Both the LINK
  // record and the ligand's own bond would be called covale1 if the writer did not look at the
  // names already taken.
  QvChem::QvAddPDBData(protein.mol, "LINK  ", link);
  const std::string text = Text(protein.mol);
  const Strings ids = Column(text, "_struct_conn.", "id");
  ASSERT_FALSE(ids.empty()) << text;
  EXPECT_NE(std::find(ids.begin(), ids.end(), "covale1"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "covale2"), ids.end()) << text;
}

// The stored ids 7 and 8 and the cell length 77.7 are values the writer would not arrive at from
// this molecule, so finding them means that the stored category was kept. With the default options
// they stay; with flavour 1 entities and cell are replaced, while the experiment group stays in
// both.
TEST(MMCIFWriterTest, StoredCategoriesKeptUnlessRebuilt) {
  Protein protein;
  QvChem::QvSetCIFBlockData(protein.mol,
                            "data_prot\n_entry.id prot\n"
                            "loop_\n_entity.id\n_entity.type\n7 polymer\n8 water\n"
                            "_cell.entry_id prot\n_cell.length_a 77.7\n"
                            "_symmetry.entry_id prot\n_symmetry.space_group_name_H-M 'P 1'\n"
                            "_exptl.method 'X-RAY DIFFRACTION'\n");
  const std::string kept = Text(protein.mol);
  EXPECT_EQ(Column(kept, "_entity.", "id"), (Strings{"7", "8"}));
  EXPECT_EQ(Column(kept, "_cell.", "length_a"), (Strings{"77.7"}));
  EXPECT_EQ(Column(kept, "_exptl.", "method"), (Strings{"X-RAY DIFFRACTION"}));

  QvChem::qvmolostream out;
  out.SetFormat(QvChem::QvFormat::MMCIF);
  out.openstring();
  ASSERT_TRUE(QvChem::QvWriteMMCIFFile(out, protein.mol, 1));
  const std::string rebuilt = out.GetString();
  EXPECT_NE(Column(rebuilt, "_entity.", "id"), (Strings{"7", "8"}));
  EXPECT_NE(Column(rebuilt, "_cell.", "length_a"), (Strings{"77.7"}));
  EXPECT_EQ(Column(rebuilt, "_exptl.", "method"), (Strings{"X-RAY DIFFRACTION"}))
      << "experiment groups are never rebuilt by the flavour";
}

// The first block is not valid CIF. The others parse as CIF but fail when their contents are
// converted: a reference row whose ref_id 9 has no match, the word "one" as a sequence number, and
// numbers too large for an int. The same message is expected for all.
TEST(MMCIFWriterTest, FailuresWarnAndWriteNothing) {
  struct Case {
    const char* stored;
    const char* why;
  };
  const Case cases[] = {
      {"data_x\nloop_\n'unterminated", "invalid CIF"},
      {"data_x\nloop_\n_struct_ref_seq.ref_id\n_struct_ref_seq.seq_align_beg\n"
       "_struct_ref_seq.seq_align_end\n_struct_ref_seq.db_align_beg\n"
       "_struct_ref_seq.db_align_end\n9 1 2 1 2\n",
       "reference row without its _struct_ref"},
      {"data_x\nloop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n"
       "loop_\n_entity_poly_seq.entity_id\n_entity_poly_seq.num\n_entity_poly_seq.mon_id\n"
       "1 one ALA\n1 2 GLY\n",
       "a number that is not one"},
      // As the reader refuses a block with them: gemmi's conversion would overflow.
      {"data_x\n_struct_ref.id 1\n_struct_ref.entity_id 1\n_struct_ref.db_name UNP\n"
       "_struct_ref.db_code X\nloop_\n_struct_ref_seq.ref_id\n_struct_ref_seq.seq_align_beg\n"
       "_struct_ref_seq.seq_align_end\n_struct_ref_seq.db_align_beg\n"
       "_struct_ref_seq.db_align_end\n1 2147483648 2 1 2\n1 1 12345678901234567890 1 2\n",
       "a reference number beyond int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a new molecule, because the stored block belongs to it.
    Protein protein;
    QvChem::QvSetCIFBlockData(protein.mol, c.stored);
    QvChem::qvmolostream out;
    out.SetFormat(QvChem::QvFormat::MMCIF);
    out.openstring();
    // Starts as true so that the expectation below depends on the value returned by the write.
    bool written = true;
    const std::string messages =
        Messages([&] { written = QvChem::QvWriteMMCIFFile(out, protein.mol, 0); });
    EXPECT_FALSE(written);
    EXPECT_TRUE(Contains(messages, "Failed to read stored MMCIF data for prot, header data is "
                                   "potentially incomplete or corrupted: "))
        << messages;
    EXPECT_TRUE(Contains(messages, "Unable to write prot to a ")) << messages;
    // Not even the first lines may have been put out, so the stored data has to be read before
    // anything reaches the stream.
    EXPECT_EQ(out.GetString(), "");
    EXPECT_EQ(QvChem::QvGetCIFBlockData(protein.mol), c.stored) << "the molecule is unchanged";
  }
}

// A block with a reference alignment and two sequence differences, one with a two-character
// insertion code and its numbers quoted; the optional details column only when asked.
std::string SequenceDifferences(bool details) {
  // The optional column is the last of its loop, so its value is also the last in each row. Column
  // names and rows have to be switched together: 9 values per row without details, 10 with it.
  // Sequence positions 1 and 2 correspond to 286 and 287 both in the reference and in the author
  // numbering, so the atoms are numbered to match.
  return std::string(
             "data_SEQ\n_entry.id SEQ\n"
             "loop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n"
             "_entity_poly.entity_id 1\n_entity_poly.type 'polypeptide(L)'\n"
             "_struct_asym.id A\n_struct_asym.entity_id 1\n"
             "_struct_ref.id 1\n_struct_ref.entity_id 1\n_struct_ref.db_name UNP\n"
             "_struct_ref.db_code TEST_HUMAN\n_struct_ref.pdbx_db_accession P12345\n"
             "_struct_ref_seq.align_id 1\n_struct_ref_seq.ref_id 1\n"
             "_struct_ref_seq.pdbx_strand_id A\n_struct_ref_seq.seq_align_beg 1\n"
             "_struct_ref_seq.seq_align_end 2\n_struct_ref_seq.db_align_beg 286\n"
             "_struct_ref_seq.db_align_end 287\n_struct_ref_seq.pdbx_auth_seq_align_beg 286\n"
             "_struct_ref_seq.pdbx_auth_seq_align_end 287\n"
             "loop_\n_struct_ref_seq_dif.align_id\n_struct_ref_seq_dif.mon_id\n"
             "_struct_ref_seq_dif.pdbx_pdb_strand_id\n_struct_ref_seq_dif.pdbx_pdb_ins_code\n"
             "_struct_ref_seq_dif.pdbx_seq_db_name\n_struct_ref_seq_dif.pdbx_seq_db_accession_"
             "code\n"
             "_struct_ref_seq_dif.db_mon_id\n_struct_ref_seq_dif.pdbx_seq_db_seq_num\n"
             "_struct_ref_seq_dif.pdbx_auth_seq_num\n") +
         (details ? "_struct_ref_seq_dif.details\n1 SER A ? UNP P12345 THR 286 286 ?\n"
                    "1 GLY A AB UNP P12345 ALA '287' '287' 'engineered mutation'\n"
                  : "1 SER A ? UNP P12345 THR 286 286\n"
                    "1 GLY A AB UNP P12345 ALA '287' '287'\n") +
         "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
         "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
         "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
         "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
         "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n"
         "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n"
         "ATOM 1 N N . SER A 1 1 ? 0.000 0.000 0.000 1 10 286 A 1\n"
         "ATOM 2 C CA . SER A 1 1 ? 1.458 0.000 0.000 1 10 286 A 1\n"
         "ATOM 3 C C . SER A 1 1 ? 2.009 1.420 0.000 1 10 286 A 1\n"
         "ATOM 4 O O . SER A 1 1 ? 1.246 2.390 0.000 1 10 286 A 1\n"
         "ATOM 5 N N . GLY A 1 2 ? 3.332 1.536 0.000 1 10 287 A 1\n"
         "ATOM 6 C CA . GLY A 1 2 ? 3.988 2.839 0.000 1 10 287 A 1\n";
}

// Read as a user reads the file and written back: with the stored reference tables (flavour
// 0) and with them rebuilt from the molecule (flavour 1), both differences come back whole.
TEST(MMCIFWriterTest, SequenceDifferencesComeBackWhole) {
  // Four combinations are run: with and without the optional column, each with stored and with
  // rebuilt tables. The results must be the same whichever way the tables are produced.
  for (const bool details : {false, true})
    for (const unsigned flavour : {0u, 1u}) {
      SCOPED_TRACE((details ? "details, flavour " : "no details, flavour ") +
                   std::to_string(flavour));
      QvChem::qvmolistream in;
      in.SetFormat(QvChem::QvFormat::MMCIF);
      // Going through the stream matters here, since the writer works from what the reader
      // attached to the molecule.
      ASSERT_TRUE(in.openstring(SequenceDifferences(details)));
      QvChem::QvGraphMolecule mol;
      ASSERT_TRUE(QvChem::QvReadMolecule(in, mol));
      QvChem::qvmolostream out;
      out.SetFormat(QvChem::QvFormat::MMCIF);
      out.SetFlavor(QvChem::QvFormat::MMCIF, flavour);
      out.openstring();
      std::string messages;
      // A return value of 0 is expected from the write, and no message along with it.
      messages = Messages([&] { EXPECT_EQ(QvChem::QvWriteMolecule(out, mol), 0u); });
      EXPECT_EQ(messages, "");
      const std::string text = out.GetString();
      EXPECT_EQ(Column(text, "_struct_ref_seq_dif.", "mon_id"), (Strings{"SER", "GLY"})) << text;
      // The '?' of the first row comes back as an empty value. The second code has two characters
      // and must not be cut to one.
      EXPECT_EQ(Column(text, "_struct_ref_seq_dif.", "pdbx_pdb_ins_code"), (Strings{"", "AB"}));
      // The input has 287 in quotes for the second row; it must be read as the same number as an
      // unquoted one.
      EXPECT_EQ(Column(text, "_struct_ref_seq_dif.", "pdbx_auth_seq_num"), (Strings{"286", "287"}));
      EXPECT_EQ(Column(text, "_struct_ref_seq_dif.", "pdbx_seq_db_seq_num"),
                (Strings{"286", "287"}));
      EXPECT_EQ(Column(text, "_struct_ref_seq.", "db_align_end"), (Strings{"287"}));
      // Without the column in the input, nothing is asked of the output about it.
      if (details) {
        EXPECT_EQ(Column(text, "_struct_ref_seq_dif.", "details"),
                  (Strings{"", "engineered mutation"}));
      }
    }
}

TEST(MMCIFWriterTest, StreamsWriteThroughTheHook) {
  QvChem::QvGraphMolecule mol;
  BuildLigand(mol, true);
  // An assertion, because the hook is called through this pointer a few lines below and a null one
  // would end the whole test program.
  ASSERT_NE(QvChem::QvGetFormatHooks().writeCIF, nullptr);
  QvChem::qvmolostream out;
  out.SetFormat(QvChem::QvFormat::MMCIF);
  out.openstring();
  EXPECT_TRUE(QvChem::QvGetFormatHooks().writeCIF(out, mol, 0));
  // Component coordinates appear in the ligand form of the document, so finding them shows that
  // the hook leads to the same writer as the direct call.
  EXPECT_TRUE(Contains(out.GetString(), "_chem_comp_atom.model_Cartn_x"));
}

}  // namespace
