// Cross-checks of mmCIF reading and PDB writing on the PDB files of Debian's rdkit-data:
// each file converted to mmCIF by gemmi (and as two models) is read here and by python3-gemmi
// (atoms of every model with label numbers, sub-chains and entities; connections); our PDB
// output of each file is read back by gemmi, Open Babel and RDKit (atoms, coordinates, residue
// fields, CONECT bonds), its MASTER record recomputed by awk and its line lengths checked.
// The peers run through mmcif_reader_peers.py with /usr/bin/python3; the test skips itself
// when they are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_reader.h"
#include "chem/formats/mol_stream.h"
#include "chem/formats/mol_writer.h"
#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/model/tag_data.h"
#include "chem/structure/cif_reader.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/pdb_reader.h"
#include "chem/structure/pdb_writer.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

// Folder of the PDB files; when it is missing the tests skip themselves.
const char* const kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data";

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Shell(const std::string& command) {
  // pclose as deleter closes the pipe and waits for the child on both ways out; after a failed
  // popen there is nothing to close and the list is empty. The exit status is dropped, so callers
  // judge a run by its lines.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  if (!pipe) return lines;
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The arguments go to the shell as they stand, so callers put the quotes around paths themselves.
// stderr is merged in, and a Python error appears among the lines.
std::vector<std::string> Peer(const std::string& args) {
  const std::string script =
      (QvTest::TestSourceFolder(__FILE__) / "mmcif_reader_peers.py").string();
  return Shell("/usr/bin/python3 '" + script + "' " + args + " 2>&1");
}

// Keeps a value to one word, as the lines are compared field by field as text: "A B" becomes
// "A_B", an empty value "-".
std::string Field(const std::string& text) {
  std::string trimmed = QvSystem::QvTrimString(text);
  for (char& c : trimmed)
    if (c == ' ') c = '_';
  return trimmed.empty() ? "-" : trimmed;
}

// A zero byte and a blank both mean that the field is not set and have to print the same.
std::string Char(char c) { return Field(std::string(1, c == '\0' ? ' ' : c)); }

// With three decimals -0.0002 prints as "-0.000" and is returned as "0.000", so the sign of a
// rounded zero makes no difference in coordinates.
std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return std::string(text) == "-0.000" ? "0.000" : text;
}

std::string Xyz(const QvChem::QvMolBase& mol, const QvChem::QvAtomBase* atom) {
  double x, y, z;
  mol.GetCoords(atom, x, y, z);
  return Fixed(x, 3) + ' ' + Fixed(y, 3) + ' ' + Fixed(z, 3);
}

// The pointers belong to the molecule and must not be used after it is cleared. The order is the
// one in which BondPairs() counts positions.
std::vector<const QvChem::QvAtomBase*> Atoms(const QvChem::QvMolBase& mol) {
  std::vector<const QvChem::QvAtomBase*> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms.push_back(it->Target());
  return atoms;
}

// Bonds as pairs of positions in atom order.
std::set<std::pair<unsigned, unsigned>> BondPairs(const QvChem::QvMolBase& mol) {
  // Atom indexes may have gaps, positions do not, so the table is sized by the largest index and
  // not by the number of atoms. With indexes 0, 2 and 5 the positions are 0, 1 and 2, and a bond
  // from 5 to 2 becomes {1, 2}, smaller position first.
  std::vector<unsigned> position(mol.GetMaxAtomIdx(), 0);
  const auto atoms = Atoms(mol);
  for (unsigned i = 0; i < atoms.size(); ++i) position[atoms[i]->GetIdx()] = i;
  std::set<std::pair<unsigned, unsigned>> bonds;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const unsigned a = position[it->Target()->GetBgn()->GetIdx()];
    const unsigned b = position[it->Target()->GetEnd()->GetIdx()];
    bonds.insert({std::min(a, b), std::max(a, b)});
  }
  return bonds;
}

// The blank belongs to the match, so a longer word that starts with the tag is not taken: for
// "DIF" the line "DIF 1 A" gives "1 A", while "DIFS 1" is left out.
std::multiset<std::string> Tagged(const std::vector<std::string>& lines, const std::string& tag) {
  std::multiset<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind(tag + " ", 0) == 0) out.insert(line.substr(tag.size() + 1));
  return out;
}

std::vector<fs::path> DataFiles() {
  std::vector<fs::path> files;
  // The empty list is the callers' sign to skip.
  if (!fs::exists(kDataDir)) return files;
  for (const auto& entry : fs::directory_iterator(kDataDir))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every model of the converted file, read through the CIF entry point with all alternate
// locations, as the peer prints them.
std::multiset<std::string> OurMMCIFAtoms(const fs::path& cif, unsigned& models) {
  QvChem::qvmolistream in;
  in.SetFormat(QvChem::QvFormat::CIF);
  in.SetFlavor(QvChem::QvFormat::MMCIF, 0x407F);
  in.openstring(Slurp(cif));
  std::multiset<std::string> lines;
  models = 0;
  // One call reads one model from the stream, and a false result ends the loop. The molecule is
  // cleared between calls so that atoms of one model do not stay on in the next; the count goes
  // back to the caller, who checks it against the number of models written.
  for (QvChem::QvGraphMolecule mol; QvChem::QvReadCIFFile(in, mol, 0); mol.Clear()) {
    ++models;
    for (const QvChem::QvAtomBase* atom : Atoms(mol)) {
      const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*atom);
      std::ostringstream line;
      // The model number leads the line, so an atom read into the wrong model shows as a
      // difference. A negative sequence number stands for none and prints as ".". Field order and
      // decimals must equal those of the peer's ATOM lines.
      line << r.GetModelNumber() << ' ' << Field(atom->GetName()) << ' '
           << Char(r.GetAlternateLocation()) << ' ' << Field(r.GetName()) << ' '
           << Field(r.GetChainID()) << ' ' << r.GetResidueNumber() << ' '
           << Char(r.GetInsertCode()) << ' '
           << (r.GetSequenceNumber() < 0 ? std::string(".") : std::to_string(r.GetSequenceNumber()))
           << ' ' << Field(r.GetSubChainID()) << ' ' << Field(r.GetEntityID()) << ' '
           << Xyz(mol, atom) << ' ' << Fixed(r.GetOccupancy(), 2) << ' '
           << Fixed(r.GetBFactor(), 2);
      // Only the diagonal terms of U are compared. An atom without U gets three dashes, which
      // keeps the number of fields the same.
      QvChem::QvAnisouRecord u;
      if (QvChem::QvGetAnisou(u, atom))
        line << ' ' << u.u11 << ' ' << u.u22 << ' ' << u.u33;
      else
        line << " - - -";
      lines.insert(line.str());
    }
  }
  return lines;
}

// For each file the peer writes an mmCIF with one model and then one with two, and prints the
// atoms it reads from it. The same mmCIF is read here, and the two multisets of atom lines must be
// equal.
TEST(MMCIFReaderPeerTest, GemmiConvertedRdkitDataReadsAsGemmiReadsIt) {
  const auto files = DataFiles();
  if (files.empty() || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no rdkit-data";
  const QvTest::TempFolder scratch("mmcif_reader_peer");
  const fs::path& work = scratch.Path();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned agreed = 0, connections = 0;
  for (const fs::path& path : files) {
    for (const unsigned models : {1u, 2u}) {
      SCOPED_TRACE(path.filename().string() + " models " + std::to_string(models));
      const fs::path cif = work / (path.stem().string() + std::to_string(models) + ".cif");
      // This call also creates the mmCIF file, so it has to come before OurMMCIFAtoms().
      const auto lines = Peer("convert '" + path.string() + "' '" + cif.string() + "' " +
                              std::to_string(models));
      if (!lines.empty() && lines.front().rfind("SKIP gemmi", 0) == 0)
        GTEST_SKIP() << "python3-gemmi is not installed";
      connections += static_cast<unsigned>(Tagged(lines, "CONN").size());
      unsigned read = 0;
      const auto ours = OurMMCIFAtoms(cif, read);
      const auto peer = Tagged(lines, "ATOM");
      EXPECT_EQ(read, models);
      EXPECT_EQ(ours.size(), peer.size());
      std::vector<std::string> onlyOurs, onlyPeer;
      // Both differences respect repeats: a line found three times here and once at the peer is
      // left over twice. The failure message shows just the first line of each side.
      std::set_difference(ours.begin(), ours.end(), peer.begin(), peer.end(),
                          std::back_inserter(onlyOurs));
      std::set_difference(peer.begin(), peer.end(), ours.begin(), ours.end(),
                          std::back_inserter(onlyPeer));
      EXPECT_TRUE(onlyOurs.empty() && onlyPeer.empty())
          << (onlyOurs.empty() ? "" : "ours: " + onlyOurs.front() + "\n")
          << (onlyPeer.empty() ? "" : "gemmi: " + onlyPeer.front());
      if (onlyOurs.empty() && onlyPeer.empty() && read == models) ++agreed;
    }
  }
  std::cout << "  mmCIF reading agrees with gemmi on " << agreed << " of " << 2 * files.size()
            << " files (each file as one and as two models); connection records in them: "
            << connections << "\n";
}

// A table of more than one piece (6c83's chains five times over, as two models, with their
// anisotropic U): the pieces make the structure gemmi makes of the whole block.
TEST(MMCIFReaderPeerTest, LargeTablesReadInPiecesAsGemmiReadsThem) {
  const fs::path pdb = fs::path(kDataDir) / "6c83.pdb";
  if (!fs::exists(pdb) || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no rdkit-data";
  const QvTest::TempFolder scratch("mmcif_pieces");
  const fs::path& work = scratch.Path();
  const fs::path cif = work / "6c83x5.cif";
  const auto lines = Peer("chains '" + pdb.string() + "' '" + cif.string() + "' 5");
  if (!lines.empty() && lines.front().rfind("SKIP gemmi", 0) == 0)
    GTEST_SKIP() << "python3-gemmi is not installed";
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned models = 0;
  const auto ours = OurMMCIFAtoms(cif, models);
  const auto peer = Tagged(lines, "ATOM");
  EXPECT_EQ(models, 2u);
  // Guards the input, not the reader: a table too small to be split would pass without testing how
  // the pieces are joined.
  EXPECT_GT(peer.size(), 40000u) << "the table must span several pieces";
  std::vector<std::string> onlyOurs, onlyPeer;
  std::set_difference(ours.begin(), ours.end(), peer.begin(), peer.end(),
                      std::back_inserter(onlyOurs));
  std::set_difference(peer.begin(), peer.end(), ours.begin(), ours.end(),
                      std::back_inserter(onlyPeer));
  EXPECT_EQ(ours.size(), peer.size());
  EXPECT_TRUE(onlyOurs.empty() && onlyPeer.empty())
      << (onlyOurs.empty() ? "" : "ours: " + onlyOurs.front() + "\n")
      << (onlyPeer.empty() ? "" : "gemmi: " + onlyPeer.front());
  // The subtraction cannot wrap, as onlyPeer is a part of peer.
  std::cout << "  a table of " << peer.size() << " atom sites read in pieces: " << ours.size()
            << " atoms, " << peer.size() - onlyPeer.size() << " equal to gemmi's\n";
}

// 5dpv's SEQADV records as the "_struct_ref_seq_dif" table of its mmCIF: read by the stream and
// written back, the table keeps every difference, whether the writer keeps the stored reference
// tables (default flavour) or rebuilds them from the molecule (flavour bit 1), in which case the
// differences are rebuilt too and name the new alignments.
TEST(MMCIFReaderPeerTest, SequenceDifferencesSurviveReadAndWrite) {
  const fs::path pdb = fs::path(kDataDir) / "5dpv.pdb";
  if (!fs::exists(pdb) || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no rdkit-data";
  const QvTest::TempFolder scratch("mmcif_seqdif");
  const fs::path& work = scratch.Path();
  const fs::path input = work / "5dpv.cif";
  const auto made = Peer("seqadv '" + pdb.string() + "' '" + input.string() + "'");
  if (!made.empty() && made.front().rfind("SKIP gemmi", 0) == 0)
    GTEST_SKIP() << "python3-gemmi is not installed";
  const auto seqadv = Tagged(made, "DIF");
  // Fixes the size of the reference before it is used; with an empty reference, an output that
  // lost the whole table would still compare equal.
  ASSERT_EQ(seqadv.size(), 9u);
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  for (const unsigned flavour : {0u, 1u}) {
    SCOPED_TRACE("output flavour " + std::to_string(flavour));
    const fs::path output = work / ("written" + std::to_string(flavour) + ".cif");
    {
      // Both streams end with this block, before the peer opens the output file.
      QvChem::qvmolistream in(input.string());
      QvChem::qvmolostream out(output.string());
      ASSERT_TRUE(out.SetFormat(QvChem::QvFormat::MMCIF));
      ASSERT_TRUE(out.SetFlavor(QvChem::QvFormat::MMCIF, flavour));
      QvChem::QvGraphMolecule mol;
      ASSERT_TRUE(QvChem::QvReadMolecule(in, mol));
      EXPECT_EQ(QvChem::QvWriteMolecule(out, mol), 0u);
    }
    const auto lines = Peer("difs '" + output.string() + "'");
    EXPECT_EQ(Tagged(lines, "DIF"), seqadv);
    // One "yes" and nothing else: a missing, repeated or different answer fails.
    EXPECT_EQ(Tagged(lines, "ALIGNS"), std::multiset<std::string>{"yes"});
  }
}

// CONECT pairs of our text, as positions of the ATOM/HETATM records.
std::set<std::pair<unsigned, unsigned>> ConectPairs(const std::string& text) {
  // Maps serial numbers to positions from 0. Serials may have gaps, since a TER record takes one
  // too: atoms 1, 2 and 4 get positions 0, 1 and 2. The size is taken before the entry is added,
  // so the first atom gets 0.
  std::map<int, unsigned> position;
  std::set<std::pair<unsigned, unsigned>> pairs;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0)
      position.emplace(std::atoi(line.substr(6, 5).c_str()), static_cast<unsigned>(position.size()));
    if (line.rfind("CONECT", 0) != 0) continue;
    // The serial stands in columns 7 to 11, and partners follow in fields of five. A line with
    // atom 1 and partners 2 and 3 is 21 characters long, so the loop reads at 11 and 16 and stops.
    // at() throws on an unknown serial, so atom records must come before CONECT, and lines must
    // not be padded: a blank field reads as serial 0.
    const unsigned from = position.at(std::atoi(line.substr(6, 5).c_str()));
    for (std::size_t at = 11; at + 5 <= line.size(); at += 5) {
      const unsigned to = position.at(std::atoi(line.substr(at, 5).c_str()));
      // Bonds listed from both ends, or repeated for a higher order, fall together into one pair,
      // as in BondPairs().
      pairs.insert({std::min(from, to), std::max(from, to)});
    }
  }
  return pairs;
}

// Each file is read, given its bonds and written as PDB text. Three programs read the text back,
// and their atoms are compared with the molecule. The bonds are checked twice, through RDKit and
// through the CONECT lines parsed here, and awk recounts the records for MASTER.
TEST(MMCIFReaderPeerTest, PDBOutputReadBackByGemmiObabelAndRDKit) {
  const auto files = DataFiles();
  if (files.empty() || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no rdkit-data";
  const QvTest::TempFolder scratch("pdb_writer_peer");
  const fs::path& work = scratch.Path();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned gemmiAgreed = 0, obabelAgreed = 0, rdkitAgreed = 0, conectAgreed = 0, master = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    QvPlatform::qvisstream in;
    in.openstring(Slurp(path));
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvChem::QvReadPDBFile(in, mol, 0x16));
    QvChem::QvDetermineConnectivity(mol, true);
    std::string text;
    ASSERT_TRUE(QvChem::QvPDBText(mol, 0x345, text));
    const fs::path out = work / path.filename();
    // The unnamed stream is destroyed at the end of this statement, so the file is complete when
    // the peer starts.
    std::ofstream(out, std::ios::binary) << text;
    const auto lines = Peer("pdb '" + out.string() + "'");
    if (!lines.empty() && lines.front().rfind("SKIP gemmi", 0) == 0)
      GTEST_SKIP() << "python3-gemmi is not installed";

    // Three sets, as the peers are compared on different fields: gemmi on the full line, Open
    // Babel on coordinates alone, RDKit on names, chain, residue number and coordinates.
    std::multiset<std::string> ours, ourXyz, ourRdkit;
    for (const QvChem::QvAtomBase* atom : Atoms(mol)) {
      const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*atom);
      std::ostringstream line;
      line << Field(atom->GetName()) << ' ' << Char(r.GetAlternateLocation()) << ' '
           << Field(r.GetName()) << ' ' << Field(r.GetChainID()) << ' ' << r.GetResidueNumber()
           << ' ' << Char(r.GetInsertCode()) << ' ' << Xyz(mol, atom) << ' '
           << Fixed(r.GetOccupancy(), 2) << ' ' << Fixed(r.GetBFactor(), 2);
      ours.insert(line.str());
      ourXyz.insert(Xyz(mol, atom));
      ourRdkit.insert(Field(atom->GetName()) + ' ' + Field(r.GetName()) + ' ' +
                      Field(r.GetChainID()) + ' ' + std::to_string(r.GetResidueNumber()) + ' ' +
                      Xyz(mol, atom));
    }
    // Kept as booleans so that the same result serves the check and the totals printed at the end.
    const bool gemmiOk = Tagged(lines, "GEMMI") == ours;
    const bool obabelOk = Tagged(lines, "OBABEL") == ourXyz;
    const bool rdkitAtoms = Tagged(lines, "RDKIT") == ourRdkit;
    std::set<std::pair<unsigned, unsigned>> rdkitBonds;
    // The numbers are compared directly with BondPairs(), so they must be atom positions in file
    // order counted from 0.
    for (const std::string& bond : Tagged(lines, "RDBOND")) {
      unsigned a = 0, b = 0;
      std::istringstream(bond) >> a >> b;
      rdkitBonds.insert({std::min(a, b), std::max(a, b)});
    }
    const auto bonds = BondPairs(mol);
    EXPECT_TRUE(gemmiOk);
    EXPECT_TRUE(obabelOk);
    EXPECT_TRUE(rdkitAtoms);
    EXPECT_EQ(rdkitBonds, bonds);
    EXPECT_EQ(ConectPairs(text), bonds);
    gemmiAgreed += gemmiOk;
    obabelAgreed += obabelOk;
    rdkitAgreed += rdkitAtoms && rdkitBonds == bonds;
    conectAgreed += ConectPairs(text) == bonds;

    // MASTER: remarks, het, helix, sheet, site, atoms, TER, CONECT atoms, SEQRES counted by awk.
    const auto awk = Shell(
        "awk '/^REMARK/{r++} /^HET   /{h++} /^HELIX /{x++} /^SHEET /{s++} /^TURN  /{t++} "
        "/^SITE  /{i++} /^(ORIG|SCALE|MTRIX)/{o++} /^(ATOM  |HETATM)/{a++} /^TER/{e++} "
        "/^CONECT/{c[substr($0,7,5)]=1} /^SEQRES/{q++} "
        "length($0)>80{long++} /^MASTER/{m=$0} "
        "END{n=0; for(k in c) n++; printf \"MASTER%9d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\\n\", "
        "r,0,h,x,s,t,i,o,a,e,n,q; print m; print long+0}' '" + out.string() + "'");
    // Checked before the lines are indexed. A file without MASTER still gives three lines, the
    // second one empty, and fails the comparison below.
    ASSERT_EQ(awk.size(), 3u);
    // Compared as text, so column widths count as well as the numbers.
    EXPECT_EQ(awk[0], awk[1]);
    EXPECT_EQ(awk[2], "0") << "lines over 80 characters";
    master += awk[0] == awk[1] && awk[2] == "0";
  }
  std::cout << "  PDB output of " << files.size() << " files: gemmi atoms " << gemmiAgreed
            << ", Open Babel coordinates " << obabelAgreed << ", RDKit atoms and CONECT bonds "
            << rdkitAgreed << ", CONECT = bond list " << conectAgreed
            << ", MASTER by awk and no line over 80 " << master << "\n";
}

}  // namespace
