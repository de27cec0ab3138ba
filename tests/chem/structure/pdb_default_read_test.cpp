// The PDB files of Debian's rdkit-data read as a user reads them: a molecule stream opened on
// the file with the format's default flavour, nothing run by hand. Bond orders of the residues
// RDKit types from its templates are compared with RDKit's, the secondary structure with
// mkdssp's (both through pdb_default_read_peers.py run by /usr/bin/python3), and a digest of
// every atom, bond, residue record and charge guards the read against silent changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/perception/secondary_structure.h"
#include "chem/smiles/smiles_writer.h"
#include "foundation/error_handler.h"
#include "tests/support/peer_tools.h"
#include "tests/support/rdkit_data.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
namespace SS = QvChem::QvSecondaryStructure;
using SerialPair = std::pair<int, int>;
using AtomPair = std::pair<std::string, std::string>;
using ResidueKey = std::tuple<std::string, int, std::string>;  // chain, number, insert code

// Gives a bond one key whichever end comes first: (7, 3) and (3, 7) both become {3, 7}.
SerialPair Ordered(int a, int b) { return a < b ? SerialPair{a, b} : SerialPair{b, a}; }

// A blank would vanish when a line is split at white space, so blank chains and insert codes are
// written as "-". Compare applies this to its lookup keys so that they match the keys read from
// the peer's lines.
std::string Dash(char c) { return c == ' ' ? "-" : std::string(1, c); }

// Bond orders are keyed by the two atom serials, lower first, and DSSP codes by residue. Both stay
// empty when the peers give nothing, which Compare takes as nothing to compare.
struct PeerOutput {
  std::map<SerialPair, std::string> rdkitOrders;
  std::map<ResidueKey, char> dssp;
  std::vector<std::string> skipped;
};

// Runs the peer script on one file and sorts its output lines by their first word: BOND, DSSP or
// SKIP. Other lines are ignored. If the pipe cannot be opened, the result is empty.
PeerOutput RunPeers(const std::string& path) {
  PeerOutput out;
  const std::string script =
      (QvTest::TestSourceFolder(__FILE__) / "pdb_default_read_peers.py").string();
  const std::string command =
      std::string(QvTest::kPython) + " " + QvTest::Quoted(script) + " " + QvTest::Quoted(path);
  // With pclose as the deleter, the pipe is closed and the child waited for on every way out of
  // the function.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::string text;
  char buffer[65536];
  // Only the n bytes just read are appended, so the buffer needs no terminator; a count of 0 ends
  // the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    text.append(buffer, n);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "BOND") {
      int a, b;
      std::string order;
      words >> a >> b >> order;
      // The order stays text because it is compared with the strings OrderOf makes, such as "1",
      // "2" or "A".
      out.rdkitOrders[Ordered(a, b)] = order;
    } else if (kind == "DSSP") {
      std::string chain, icode, code;
      int number;
      words >> chain >> number >> icode >> code;
      out.dssp[{chain, number, icode}] = code[0];
    } else if (kind == "SKIP") {
      // Five characters cover "SKIP" and the blank after it; the rest of the line is kept whole,
      // blanks included.
      out.skipped.push_back(line.substr(5));
    }
  }
  return out;
}

// Every molecule of the file, read with the PDB format's default flavour.
std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> DefaultRead(const std::string& path,
                                                                  unsigned& errors) {
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  QvChem::qvmolistream in;
  // If the file does not open, errors keeps the caller's value, so callers set it to 0 first and
  // must look at the molecules too.
  if (!in.open(path)) return mols;
  for (;;) {
    // Each turn reads into a new molecule, and the one left over from the failed last read is
    // dropped at the break.
    auto mol = std::make_unique<QvChem::QvGraphMolecule>();
    if (!QvChem::QvReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  // Taken after the loop, so the count covers the whole file rather than the first molecule.
  errors = in.GetErrorCount();
  return mols;
}

// The serial number comes from the residue record and is what RDKit's bond pairs are keyed by; the
// atom's index in the molecule would not match them.
int Serial(const QvChem::QvAtomBase& atom) {
  return QvChem::QvAtomGetResidue(atom).GetSerialNumber();
}

// The aromatic flag wins over the stored order, so an aromatic bond gives "A" whether it is held
// as 1 or 2. Compare joins these strings and sorts their characters, which works because each
// order is a single character.
std::string OrderOf(const QvChem::QvBondBase& bond) {
  return bond.IsAromatic() ? "A" : std::to_string(bond.GetOrder());
}

// Three states per residue: helix (DSSP H, G, I), strand (E, B), anything else.
char DsspState(char code) {
  return code == 'H' || code == 'G' || code == 'I' ? 'H' : code == 'E' || code == 'B' ? 'E' : '-';
}
// The stored value is first turned into a code, whose bits are then tested. Helix is tested before
// strand, and whatever has neither bit becomes '-', the same three letters that DsspState gives.
char OurState(int value) {
  const unsigned code = QvChem::QvSecondaryStructureCode(value);
  return (code & SS::Helix) ? 'H' : (code & SS::Strand) ? 'E' : '-';
}

// An atom named by its residue and name, the same in every format a file is written in (a
// blank PDB chain is an empty mmCIF one).
std::string AtomKey(const QvChem::QvAtomBase& atom) {
  const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(atom);
  const std::string chain = r.GetChainID() == " " ? std::string() : r.GetChainID();
  return chain + "/" + std::to_string(r.GetResidueNumber()) + r.GetInsertCode() + "/" +
         atom.GetName() + r.GetAlternateLocation();
}

// Sorts by the text of the keys, the same rule KeyedOrders uses, so a bond gets the same map key
// on both sides.
AtomPair OrderedKeys(const QvChem::QvBondBase& bond) {
  std::string a = AtomKey(*bond.GetBgn()), b = AtomKey(*bond.GetEnd());
  return a < b ? AtomPair{a, b} : AtomPair{b, a};
}

// RDKit's orders by serial turned into orders by atom key through the atoms read from the PDB
// file; bonds to an atom that read skipped are left out.
std::map<AtomPair, std::string> KeyedOrders(const QvChem::QvMolBase& mol, const PeerOutput& peer) {
  std::map<int, std::string> keys;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  // emplace keeps the first atom when a serial number occurs twice.
  for (; atoms->IsValid(); atoms->Next()) keys.emplace(Serial(*atoms->Target()), AtomKey(*atoms->Target()));
  std::map<AtomPair, std::string> orders;
  for (const auto& [pair, order] : peer.rdkitOrders) {
    const auto a = keys.find(pair.first), b = keys.find(pair.second);
    if (a == keys.end() || b == keys.end()) continue;
    // The pair has to be sorted again, because order by serial is not order by key: in a residue,
    // N usually comes before CA in the file, but "CA" sorts before "N".
    orders[a->second < b->second ? AtomPair{a->second, b->second} : AtomPair{b->second, a->second}] = order;
  }
  return orders;
}

// Agreement of one read with the peers, summed over files.
struct Tally {
  // Each compared bond adds to orders and then either to ordersSame, to resonance or to a test
  // failure, so the first two fall short of orders by the number of bonds that failed. The other
  // counts concern residues and stay 0 without DSSP output.
  unsigned orders = 0, ordersSame = 0, resonance = 0, residues = 0, q3Same = 0, dsspHelix = 0,
           ourHelix = 0, helixSame = 0;
  // Names every field, so a field added to the struct must be added here as well or the totals
  // will miss it.
  void Add(const Tally& t) {
    orders += t.orders, ordersSame += t.ordersSame, resonance += t.resonance;
    residues += t.residues, q3Same += t.q3Same, dsspHelix += t.dsspHelix;
    ourHelix += t.ourHelix, helixSame += t.helixSame;
  }
};

// Bonds must carry RDKit's template orders; residues DSSP's three states.
Tally Compare(const QvChem::QvMolBase& mol, const std::map<AtomPair, std::string>& rdkitOrders,
              const PeerOutput& peer) {
  Tally tally;
  std::map<AtomPair, const QvChem::QvBondBase*> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  // The map holds plain pointers into mol, which must not change while they are in use. If two
  // bonds have the same key, the later one is kept.
  for (; it->IsValid(); it->Next()) bonds[OrderedKeys(*it->Target())] = it->Target();
  // Orders of the compared bonds at each atom, sorted, on both sides: a carboxylate or a
  // guanidinium whose double bond sits on the other oxygen or nitrogen (the geometry here,
  // a fixed atom in RDKit's templates) has the same orders at its central atom.
  std::map<AtomPair, std::string> ours;
  std::map<std::string, std::string> ourAtOrders, theirAtOrders;
  for (const auto& [pair, order] : rdkitOrders) {
    const auto found = bonds.find(pair);
    if (found == bonds.end()) continue;  // a bond one side has: pdb_peer_test's concern
    // Both strings at an atom grow only for bonds found on both sides, so a bond that one side
    // lacks cannot make them differ.
    ours[pair] = OrderOf(*found->second);
    for (const std::string& atom : {pair.first, pair.second}) {
      ourAtOrders[atom] += ours[pair];
      theirAtOrders[atom] += order;
    }
  }
  // Sorting makes the strings independent of bond order: the central carbon of a carboxylate gives
  // "112" whichever oxygen has the double bond.
  for (auto* orders : {&ourAtOrders, &theirAtOrders})
    for (auto& [atom, text] : *orders) std::sort(text.begin(), text.end());
  for (const auto& [pair, order] : ours) {
    ++tally.orders;
    const std::string& theirs = rdkitOrders.at(pair);
    if (order == theirs) {
      ++tally.ordersSame;
    } else if (ourAtOrders[pair.first] == theirAtOrders[pair.first] ||
               ourAtOrders[pair.second] == theirAtOrders[pair.second]) {
      ++tally.resonance;
    } else {
      ADD_FAILURE() << "bond " << pair.first << " - " << pair.second << ": ours " << order
                    << ", RDKit " << theirs;
    }
  }
  // Without DSSP codes the bond counts are still returned; leaving here also avoids the check for
  // a nonzero residue count below.
  if (peer.dssp.empty()) return tally;
  // One atom per residue is enough, since the secondary structure is read from the residue record;
  // visiting all atoms would count large residues more often.
  const QvChem::QvIsCAlpha isCAlpha;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms(isCAlpha));
  for (; atoms->IsValid(); atoms->Next()) {
    const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*atoms->Target());
    // An empty chain, as in mmCIF, and a blank one, as in PDB, both become "-". Only the first
    // character of a longer chain name is used.
    const std::string chain = r.GetChainID().empty() ? "-" : Dash(r.GetChainID()[0]);
    const auto found = peer.dssp.find({chain, r.GetResidueNumber(), Dash(r.GetInsertCode())});
    if (found == peer.dssp.end()) continue;
    const char theirs = DsspState(found->second), state = OurState(r.GetSecondaryStructure());
    ++tally.residues;
    // Each comparison adds 1 or 0. '-' against '-' counts as agreement too, so q3Same covers all
    // three states.
    tally.q3Same += theirs == state;
    tally.dsspHelix += theirs == 'H';
    tally.ourHelix += state == 'H';
    tally.helixSame += theirs == 'H' && state == 'H';
  }
  // If no residue key matched, 0 of 0 residues would meet the 94 percent limit in the test, so an
  // empty match has to fail here.
  EXPECT_GT(tally.residues, 0u);
  return tally;
}

// The share is printed as 0 when there are no residues, which avoids dividing by zero.
void PrintTally(const char* what, const Tally& t) {
  std::printf("%s: bond orders %u/%u as RDKit's, %u on the other atom of a resonance pair; Q3 "
              "%u/%u = %.3f; helix residues %u by DSSP, %u ours, %u both\n",
              what, t.ordersSame, t.orders, t.resonance, t.q3Same, t.residues,
              t.residues ? double(t.q3Same) / t.residues : 0.0, t.dsspHelix, t.ourHelix,
              t.helixSame);
}

// The file as gemmi writes it in mmCIF, read back as a user reads an mmCIF file.
std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> DefaultReadAsMMCIF(const std::string& path) {
  std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
  // Declared before the stream, so it is destroyed after it, once the file is no longer being
  // read.
  const QvTest::TempFile scratch(fs::path(path).stem().string() + ".cif");
  const std::string& cif = scratch.Path();
  const std::string command = std::string(QvTest::kPython) +
                              " -c 'import gemmi, sys; st = gemmi.read_structure(sys.argv[1]); "
                              "st.setup_entities(); st.make_mmcif_document().write_file(sys.argv[2])' " +
                              QvTest::Quoted(path) + " " + QvTest::Quoted(cif);
  // A failed conversion returns no molecules, which the caller's check for exactly one turns into
  // a failure.
  if (QvTest::RunShell(command) != 0) return mols;
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::MMCIF);
  // The format is set again after opening, so the read uses mmCIF even if open picked a format
  // itself.
  if (!in.open(cif) || !in.SetFormat(QvChem::QvFormat::MMCIF)) return mols;
  auto mol = std::make_unique<QvChem::QvGraphMolecule>();
  if (QvChem::QvReadMolecule(in, *mol)) mols.push_back(std::move(mol));
  return mols;
}

// Each file is read, compared with the peers and added to a total; files with DSSP output are then
// converted to mmCIF and compared the same way. Single bond mismatches fail inside Compare, while
// the secondary structure is judged only on the totals, since a few residues may differ in any one
// file.
TEST(PDBDefaultReadTest, BondOrdersAndSecondaryStructureAgreeWithRdkitAndDssp) {
  const std::vector<std::string> files = QvTest::ComplexPdbFiles();
  if (files.empty()) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
  if (!QvTest::PythonHas("rdkit gemmi")) GTEST_SKIP() << "python3-rdkit or gemmi is missing";
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  Tally pdb, mmcif;
  unsigned proteins = 0;
  for (const std::string& path : files) {
    const std::string name = fs::path(path).filename().string();
    SCOPED_TRACE(name);
    unsigned errors = 0;
    const auto mols = DefaultRead(path, errors);
    ASSERT_FALSE(mols.empty());
    EXPECT_EQ(errors, 0u);
    const PeerOutput peer = RunPeers(path);
    // Built once from the PDB atoms and used for both reads. Keys made of residue and atom names
    // still match after the conversion, which serial numbers need not do.
    const std::map<AtomPair, std::string> rdkitOrders = KeyedOrders(*mols[0], peer);
    const Tally file = Compare(*mols[0], rdkitOrders, peer);
    pdb.Add(file);
    PrintTally(name.c_str(), file);
    // A file without DSSP codes takes no part in the mmCIF comparison, so the mmCIF total covers
    // fewer files than the PDB one.
    if (peer.dssp.empty()) continue;
    ++proteins;
    // The mmCIF read runs the same steps.
    SCOPED_TRACE("as mmCIF");
    const auto fromCif = DefaultReadAsMMCIF(path);
    ASSERT_EQ(fromCif.size(), 1u);
    const Tally cif = Compare(*fromCif[0], rdkitOrders, peer);
    mmcif.Add(cif);
    PrintTally((name + " as mmCIF").c_str(), cif);
  }
  PrintTally("all", pdb);
  PrintTally("all as mmCIF", mmcif);
  // A floor on the number of compared bonds; otherwise keys that stopped matching would leave
  // nothing to disagree and the test would pass.
  EXPECT_GT(pdb.orders, 10000u);
  EXPECT_GT(mmcif.orders, 10000u);
  if (proteins == 0) GTEST_SKIP() << "mkdssp did not run";
  // The limit applies to all files together: of 1000 residues, 940 must have the same state.
  EXPECT_GE(double(pdb.q3Same), 0.94 * pdb.residues);
  EXPECT_GE(double(mmcif.q3Same), 0.94 * mmcif.residues);
}

// The fragments of the molecule's SMILES that contain part.
std::vector<std::string> FragmentsWith(const QvChem::QvMolBase& mol, const std::string& part) {
  // SMILES separates unconnected fragments with a dot, so cutting there gives one string per
  // fragment. The search is plain text: part must be spelled as the writer spells it, and another
  // valid spelling of the same group is not found.
  std::vector<std::string> found;
  std::istringstream pieces(QvChem::QvCreateSmiles(mol));
  for (std::string piece; std::getline(pieces, piece, '.');)
    if (piece.find(part) != std::string::npos) found.push_back(piece);
  return found;
}

// The amino-triazole ligand SKE as 5dt0 holds it, whose triazole is twisted (its torsions sum
// to 50 degrees, one substituent torsion is 30.2): the aromatic triazole with its amino group,
// as in the flat copy of 5dpv, not a saturated ring with NH2+ and NH3+.
const char kSkeOf5dt0[] =
    "HETATM 2133  S   SKE A 401      -2.395 -33.946   1.449  1.00 59.71           S\n"
    "HETATM 2134  C1  SKE A 401      -4.975 -30.784   9.283  1.00 46.39           C\n"
    "HETATM 2135  F1  SKE A 401      -4.880 -28.579   5.573  1.00 51.73           F\n"
    "HETATM 2136  N1  SKE A 401      -5.117 -30.197  10.500  1.00 41.54           N\n"
    "HETATM 2137  O1  SKE A 401      -0.975 -33.891   1.316  1.00 63.10           O\n"
    "HETATM 2138  C2  SKE A 401      -4.138 -31.944   7.740  1.00 46.08           C\n"
    "HETATM 2139  F2  SKE A 401      -9.118 -29.756   7.426  1.00 51.81           F\n"
    "HETATM 2140  N2  SKE A 401      -4.098 -31.794   9.090  1.00 44.73           N\n"
    "HETATM 2141  O2  SKE A 401      -2.919 -32.967   0.572  1.00 55.97           O\n"
    "HETATM 2142  C3  SKE A 401      -3.245 -33.130   5.767  1.00 49.24           C\n"
    "HETATM 2143  N3  SKE A 401      -3.495 -32.966   7.103  1.00 50.33           N\n"
    "HETATM 2144  O3  SKE A 401      -6.732 -28.579   8.812  1.00 57.98           O\n"
    "HETATM 2145  C4  SKE A 401      -2.276 -34.084   5.400  1.00 48.24           C\n"
    "HETATM 2146  N4  SKE A 401      -2.946 -35.375   1.036  1.00 63.28           N\n"
    "HETATM 2147  C5  SKE A 401      -2.022 -34.332   4.040  1.00 46.59           C\n"
    "HETATM 2148  N5  SKE A 401      -4.938 -31.078   7.099  1.00 46.80           N\n"
    "HETATM 2149  C6  SKE A 401      -2.733 -33.657   3.021  1.00 53.17           C\n"
    "HETATM 2150  N6  SKE A 401      -5.312 -30.210   8.126  1.00 49.69           N\n"
    "HETATM 2151  C7  SKE A 401      -3.676 -32.681   3.398  1.00 51.47           C\n"
    "HETATM 2152  C8  SKE A 401      -3.941 -32.438   4.751  1.00 48.76           C\n"
    "HETATM 2153  C9  SKE A 401      -6.318 -29.284   7.909  1.00 52.86           C\n"
    "HETATM 2154  C10 SKE A 401      -6.952 -29.171   6.545  1.00 51.73           C\n"
    "HETATM 2155  C11 SKE A 401      -6.172 -28.856   5.424  1.00 50.46           C\n"
    "HETATM 2156  C12 SKE A 401      -6.714 -28.791   4.142  1.00 50.35           C\n"
    "HETATM 2157  C13 SKE A 401      -8.085 -29.020   3.989  1.00 52.34           C\n"
    "HETATM 2158  C14 SKE A 401      -8.874 -29.377   5.091  1.00 51.66           C\n"
    "HETATM 2159  C15 SKE A 401      -8.320 -29.430   6.377  1.00 53.33           C\n";
// Compared as text with the writer's output, so a change in the writer's atom order breaks the
// tests even if the structure is the same. The comparison through RDKit below does not depend on
// the spelling.
const char kSkeSmiles[] = "c1cc(c(c(c1)F)C(=O)n2c(nc(n2)Nc3ccc(cc3)S(=O)(=O)N)N)F";

TEST(PDBDefaultReadTest, TwistedAminoTriazoleKeepsItsAromaticRing) {
  QvChem::qvmolistream in;
  // Text in memory has no file name to tell the format from, so it is set by hand.
  in.SetFormat(QvChem::QvFormat::PDB);
  ASSERT_TRUE(in.openstring(kSkeOf5dt0));
  QvChem::QvGraphMolecule mol;
  ASSERT_TRUE(QvChem::QvReadMolecule(in, mol));
  EXPECT_EQ(QvChem::QvCreateSmiles(mol), kSkeSmiles);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    EXPECT_EQ(atoms->Target()->GetFormalCharge(), 0) << atoms->Target()->GetName();
}

// Eight of the files hold SKE, three with the twisted coordinates of 5dt0 (1C9_renamed.pdb
// and lig_crystal_aligned.pdb under other names and axes): every one gives the structure of the
// component's SMILES, as RDKit reads both.
TEST(PDBDefaultReadTest, AminoTriazoleLigandHasOneStructureInEveryFile) {
  const char* const files[] = {"1C9_renamed.pdb",
                               "5dpv.pdb",
                               "5dt0.pdb",
                               "SKE_crystal_aligned_1.pdb",
                               "SKE_renamed.pdb",
                               "crystal_aligned.pdb",
                               "lig_crystal_aligned.pdb",
                               "docked_2c6e_SKE_pH74_netcharge1.pdb"};
  if (!fs::exists(QvTest::kComplexFolder))
    GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  for (const char* file : files) {
    SCOPED_TRACE(file);
    unsigned errors = 0;
    const auto mols = DefaultRead((fs::path(QvTest::kComplexFolder) / file).string(), errors);
    ASSERT_EQ(mols.size(), 1u);
    // Comparing whole vectors demands exactly one such fragment: a missing ligand, a second copy
    // or a different spelling all fail.
    EXPECT_EQ(FragmentsWith(*mols[0], "S(=O)(=O)N"), std::vector<std::string>{kSkeSmiles});
  }
  if (!QvTest::PythonHas("rdkit")) GTEST_SKIP() << "python3-rdkit is missing";
  const std::string component = "Nc1nc(Nc2ccc(cc2)S(N)(=O)=O)nn1C(=O)c1c(F)cccc1F";
  // Python's sys.exit turns True into status 1 and False into 0, so the command succeeds only if
  // both strings have the same canonical SMILES.
  const std::string same =
      " -c 'import sys; from rdkit import Chem; "
      "sys.exit(Chem.CanonSmiles(sys.argv[1]) != Chem.CanonSmiles(sys.argv[2]))' ";
  EXPECT_EQ(QvTest::RunShell(std::string(QvTest::kPython) + same + QvTest::Quoted(kSkeSmiles) +
                             " " + QvTest::Quoted(component)),
            0);
}

// FNV-1a over the fields a user sees of every molecule of a file: atoms (element, isotope,
// charge, hydrogens, aromaticity, name, coordinates), residue records and bonds in order.
class Digest {
 public:
  // The XOR comes before the multiplication, as FNV-1a requires, and the product wraps at 64 bits,
  // which is well defined for unsigned values. Each byte acts on the result of those before it, so
  // the order of calls matters.
  void Add(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 1099511628211ull;
  }
  // Hashes the bytes of the value as they lie in memory, so its width counts: a getter that
  // returned a wider type would change all digests. A char pointer would be hashed as an address,
  // which is why callers wrap such text in std::string; the overload below then takes it.
  template <class T>
  void Add(T value) {
    Add(&value, sizeof value);
  }
  // The length goes in first, so "AB" then "C" and "A" then "BC" give different digests.
  void Add(const std::string& text) {
    Add(text.size());
    Add(text.data(), text.size());
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

// Feeds the molecules to one digest in file order. Atoms go first and are numbered on the way,
// because the bonds are then described by those numbers. Adding, dropping or moving a field here
// changes every expected value in the tests below.
uint64_t MoleculeDigest(const std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>& mols) {
  Digest digest;
  for (const auto& mol : mols) {
    digest.Add(std::string(mol->GetTitle()));
    std::map<const QvChem::QvAtomBase*, uint32_t> position;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol->GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const QvChem::QvAtomBase& atom = *atoms->Target();
      // Since C++17 the right side is evaluated before the left, so the size is taken before the
      // new entry exists and the first atom gets 0.
      position[&atom] = uint32_t(position.size());
      digest.Add(atom.GetAtomicNum());
      digest.Add(atom.GetIsotope());
      digest.Add(atom.GetFormalCharge());
      digest.Add(atom.GetImplicitHCount());
      digest.Add(atom.IsAromatic());
      digest.Add(std::string(atom.GetName()));
      float xyz[3];
      mol->GetCoords(&atom, xyz[0], xyz[1], xyz[2]);
      // The raw float bits are hashed, so a change in the last bit of a coordinate is noticed.
      digest.Add(xyz, sizeof xyz);
      const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(atom);
      digest.Add(r.GetName());
      digest.Add(r.GetChainID());
      // Going through int gives all five numbers the same width in the digest.
      for (int value : {r.GetResidueNumber(), r.GetSerialNumber(), r.GetModelNumber(),
                        r.GetFragmentNumber(), r.GetSecondaryStructure()})
        digest.Add(value);
      digest.Add(r.GetAlternateLocation());
      digest.Add(r.GetInsertCode());
      digest.Add(r.IsHetAtom());
      digest.Add(r.GetOccupancy());
      digest.Add(r.GetBFactor());
    }
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvChem::QvBondBase& bond = *bonds->Target();
      // Positions are the same on every run, unlike the pointers. The ends are not sorted, so a
      // bond whose ends are swapped changes the digest.
      digest.Add(position[bond.GetBgn()]);
      digest.Add(position[bond.GetEnd()]);
      digest.Add(bond.GetOrder());
      digest.Add(bond.IsAromatic());
    }
  }
  return digest.Value();
}

TEST(PDBDefaultReadTest, EveryFileReadsAsBefore) {
  struct Case {
    const char* file;
    uint64_t digest;
  };
  // The rows have the form the test prints on failure, so a wanted change in the read can be taken
  // over from that output.
  const Case cases[] = {
    {"1C9_renamed.pdb", 0xff66e6c642f32429ull},
    {"1d4i_BEG.pdb", 0x07f9287bdf3cc2afull},
    {"3m11_AKI.pdb", 0xea4a6306288ba226ull},
    {"3w2c_N15.pdb", 0xdfa74e56ce8b323cull},
    {"4i23_1C9.pdb", 0xcf989034aff4c79cull},
    {"4i24_1C9.pdb", 0x9b9ba56823031f13ull},
    {"4uzh_JVE.pdb", 0xedb750e3d84fa2d7ull},
    {"5dpv.pdb", 0xdefa7600073140e5ull},
    {"5dt0.pdb", 0x9b39eee42171e086ull},
    {"6c83.pdb", 0xe218fb0b2aa3c31aull},
    {"ACP_crystal_aligned_1.pdb", 0xf7fd6a70a217fd16ull},
    {"ACP_crystal_aligned_2.pdb", 0x87f77b028c0be879ull},
    {"ACP_renamed.pdb", 0xcede1543b26d0525ull},
    {"AKI_renamed.pdb", 0x67551c447dd231baull},
    {"BEG_test.pdb", 0x133c4eab8589dbe5ull},
    {"JVE_renamed.pdb", 0xd90d4da9864b3034ull},
    {"N15_renamed.pdb", 0xcb5740630b7e27efull},
    {"SKE_crystal_aligned_1.pdb", 0x414cda0a30b27582ull},
    {"SKE_renamed.pdb", 0x84e544c8e530764cull},
    {"aurka_protein_2c6e.pdb", 0x146cd27b105d44cbull},
    {"crystal_aligned.pdb", 0x9680eeca15a3d21eull},
    {"docked_2c6e_ACP_pH74_netcharge1.pdb", 0xde1c6836016209dcull},
    {"docked_2c6e_AKI_pH74_netcharge1.pdb", 0x386629e970e1f3f6ull},
    {"docked_2c6e_JVE_pH74_netcharge1.pdb", 0xfce9909c34343176ull},
    {"docked_2c6e_N15_pH74_netcharge1.pdb", 0xbabff5c5b9f6dc1cull},
    {"docked_2c6e_SKE_pH74_netcharge1.pdb", 0xf6e615c253e92874ull},
    {"docked_3w2p_1C9_pH74_netcharge1.pdb", 0xdb5dea4a9f737530ull},
    {"lig_crystal_aligned.pdb", 0xcec6cacb76073527ull},
  };
  const std::vector<std::string> files = QvTest::ComplexPdbFiles();
  if (files.empty()) GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  std::string table;
  for (const std::string& path : files) {
    unsigned errors = 0;
    // A file that does not open gives the digest of no molecules, which is the start value and
    // matches none of the rows.
    const uint64_t digest = MoleculeDigest(DefaultRead(path, errors));
    const std::string name = fs::path(path).filename().string();
    char line[160];
    // Always writes 16 hex digits, with leading zeros as in the table; a line too long for the
    // buffer is cut rather than written past its end.
    std::snprintf(line, sizeof line, "    {\"%s\", 0x%016llxull},\n", name.c_str(),
                  static_cast<unsigned long long>(digest));
    table += line;
    bool listed = false;
    for (const Case& c : cases)
      if (name == c.file) {
        listed = true;
        EXPECT_EQ(digest, c.digest) << name;
      }
    // A file in the folder without a row in the table fails, so new data cannot go unchecked.
    EXPECT_TRUE(listed) << name;
  }
  // Prints the rows of all files once something has failed, not just the rows that differ.
  if (HasFailure()) std::printf("digests now:\n%s", table.c_str());
}

// The same digest of mmCIF files that gemmi writes from three of the PDB files, read with
// the mmCIF format's default flavour: guards the mmCIF read's atoms, bonds, residue records
// and charges against silent changes.
TEST(MMCIFDefaultReadTest, ConvertedFilesReadAsBefore) {
  struct Case {
    const char* name;
    uint64_t digest;
  };
  const Case cases[] = {
      {"5dpv", 0x3ddee7b88b243a14ull},
      {"6c83", 0x58f4172e867d8000ull},
      {"aurka_protein_2c6e", 0x5abc8331c77e4668ull},
  };
  if (!fs::exists(QvTest::kComplexFolder))
    GTEST_SKIP() << QvTest::RdkitDataAbsent(QvTest::kComplexFolder);
  // This needs the gemmi command itself; the test above uses the Python module, and one can be
  // installed without the other.
  if (!QvTest::HaveCommand("gemmi")) GTEST_SKIP() << "gemmi is not installed";
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdb =
        (fs::path(QvTest::kComplexFolder) / (std::string(c.name) + ".pdb")).string();
    // DefaultRead sets no format, so the .cif ending is there for the stream to go by. "_digest"
    // keeps the name apart from the one DefaultReadAsMMCIF uses for the same file.
    const QvTest::TempFile scratch(std::string(c.name) + "_digest.cif");
    const std::string& cif = scratch.Path();
    ASSERT_EQ(QvTest::RunShell("gemmi convert " + QvTest::Quoted(pdb) + " " + QvTest::Quoted(cif)),
              0);
    unsigned errors = 0;
    const auto mols = DefaultRead(cif, errors);
    ASSERT_EQ(mols.size(), 1u);
    // On failure the digest is printed in hexadecimal, ready to compare with the table.
    EXPECT_EQ(MoleculeDigest(mols), c.digest) << std::hex << MoleculeDigest(mols);
  }
}

}  // namespace
