// Cross-checks of the mmCIF writers against gemmi on the PDB files of Debian's rdkit-data:
// every document is validated and read back by gemmi (atoms with coordinates, occupancy, B,
// alternate location and charge), ligands written as chemical components give the same atoms
// and bonds through gemmi's component reader, header records made from stored CIF equal
// gemmi's own, and formatted CIF values read back as they were. The peers run through
// mmcif_peers.py with /usr/bin/python3; the test skips itself when they are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"
#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/subset_copy.h"
#include "chem/model/tag_data.h"
#include "chem/model/residue.h"
#include "chem/perception/residue_atoms.h"
#include "chem/structure/cif_category.h"
#include "chem/structure/cif_metadata.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/mmcif_writer.h"
#include "chem/structure/pdb_names.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "foundation/string_utils.h"
#include "tests/support/temp_paths.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;

// Folder of the PDB files; the two tests that read it skip themselves when it is missing.
const char* const kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data";

std::string Slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void Spit(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::vector<std::string> Run(const std::string& command) {
  // pclose as deleter closes the pipe and waits for the child on both ways out. A unique_ptr does
  // not call its deleter on null, so a failed popen just gives an empty list.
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

// stderr is merged into the result, so a Python error turns up among the lines. Callers pick lines
// by prefix, and a script that dies shows as a missing answer.
std::vector<std::string> Peer(const char* mode, const fs::path& file) {
  const std::string script = (QvTest::TestSourceFolder(__FILE__) / "mmcif_peers.py").string();
  return Run("/usr/bin/python3 '" + script + "' " + mode + " '" + file.string() + "' 2>&1");
}

// Looks at the first line alone. No output at all is not a skip, so a peer that dies silently
// fails the later checks.
bool Skipped(const std::vector<std::string>& lines) {
  return !lines.empty() && lines.front().rfind("SKIP gemmi", 0) == 0;
}

// Makes a value one word of a blank-separated line: blanks left inside after trimming become '_'
// ("A B" gives "A_B"), and an empty value becomes "-" so that the fields after it keep their
// places.
std::string Field(const std::string& text) {
  std::string trimmed = QvSystem::QvTrimString(text);
  for (char& c : trimmed)
    if (c == ' ') c = '_';
  return trimmed.empty() ? "-" : trimmed;
}

// Numbers are compared as printed. With three decimals -0.0002 prints as "-0.000" and is returned
// as "0.000"; with two decimals "-0.00" keeps its sign.
std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // gemmi prints -0.000 for tiny negatives as we do; only the sign of exact zero differs.
  return std::string(text) == "-0.000" ? "0.000" : text;
}

// The peer line of each atom of the molecule without its serial: gemmi numbers the atom-site
// ids itself.
std::multiset<std::string> OurAtoms(const QvChem::QvMolBase& mol) {
  // A multiset, since two atoms may give the same line and must then appear twice on the peer's
  // side too.
  std::multiset<std::string> atoms;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvChem::QvAtomBase* atom = it->Target();
    const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*atom);
    double x, y, z;
    mol.GetCoords(atom, x, y, z);
    const char alt = r.GetAlternateLocation();
    std::ostringstream line;
    line << Field(atom->GetName()) << ' ' << Field(std::string(1, alt == 0 ? ' ' : alt)) << ' '
         << Field(r.GetName()) << ' ' << Field(r.GetChainID()) << ' ' << r.GetResidueNumber() << ' '
         << Field(std::string(1, r.GetInsertCode())) << ' ' << Fixed(x, 3) << ' ' << Fixed(y, 3)
         << ' ' << Fixed(z, 3) << ' ' << Fixed(r.GetOccupancy(), 2) << ' '
         << Fixed(r.GetBFactor(), 2) << ' ' << atom->GetFormalCharge();
    atoms.insert(line.str());
  }
  return atoms;
}

// Text after the six characters of "VALID ", so "VALID ok" gives "ok". Without such a line the
// result differs from "ok" and the caller's check fails.
std::string CheckValid(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.rfind("VALID ", 0) == 0) return line.substr(6);
  return "no answer";
}

// A bond with its two atom ids in sorted order.
std::string BondLine(std::string a, std::string b, const std::string& type,
                     const std::string& aromatic) {
  // Direction does not count: C2-C1 and C1-C2 give the same line. The order is that of the
  // characters, so "C10" comes before "C2".
  if (b < a) std::swap(a, b);
  return "CCBOND|" + a + "|" + b + "|" + type + "|" + aromatic;
}

// Atoms and bonds of a component as the peer prints them.
void OurComponent(const QvChem::QvMolBase& mol, std::multiset<std::string>& atoms,
                  std::multiset<std::string>& bonds) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvChem::QvAtomBase* atom = it->Target();
    std::string symbol = QvChem::QvGetAtomicSymbol(atom->GetAtomicNum());
    atoms.insert("CCATOM|" + std::string(atom->GetName()) + "|" + symbol + "|" +
                 std::to_string(atom->GetFormalCharge()));
  }
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bt(mol.GetBonds());
  for (; bt->IsValid(); bt->Next()) {
    const QvChem::QvBondBase* bond = bt->Target();
    // Indexed by bond order. Orders above 3 fall back to entry 0, which keeps the index inside the
    // array: 2 gives "Double", 4 gives "Unspec". The aromatic flag is a field of its own and
    // leaves the type unchanged.
    static const char* const kTypes[] = {"Unspec", "Single", "Double", "Triple"};
    const unsigned order = bond->GetOrder();
    bonds.insert(BondLine(bond->GetBgn()->GetName(), bond->GetEnd()->GetName(),
                          kTypes[order <= 3 ? order : 0], bond->IsAromatic() ? "1" : "0"));
  }
}

// Each PDB file is read, given its bonds and written as mmCIF for the peer to read. A file with
// fewer than two residues is compared as a chemical component, atoms and bonds; the others by
// their atom lines, after which their ligands are cut out, written and compared as components one
// by one.
TEST(MMCIFPeerTest, RdkitDataWrittenAsMMCIFAndComponents) {
  if (!fs::exists(kDataDir) || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no rdkit-data";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kDataDir))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path());
  // directory_iterator gives no fixed order; sorting makes the printed report repeatable.
  std::sort(files.begin(), files.end());
  const QvTest::TempFolder scratch("mmcif_peer");
  const fs::path& work = scratch.Path();
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned components = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    QvPlatform::qvisstream in;
    in.openstring(Slurp(path));
    QvChem::QvGraphMolecule mol;
    ASSERT_TRUE(QvChem::QvReadPDBFile(in, mol, 0x16));
    QvChem::QvDetermineConnectivity(mol, true);
    const QvChem::QvCIFOptions options;
    std::string text;
    ASSERT_TRUE(QvChem::QvMMCIFText(mol, text, options));
    const fs::path out = work / (path.stem().string() + ".cif");
    Spit(out, text);
    // The writer is expected to choose its form by this count too: a file with one residue is read
    // back with "chemcomp", one with two or more with "atoms".
    const bool component = QvSystem::QvCountIter(QvChem::QvGetResidues(mol)) < 2;
    if (component) {
      const auto lines = Peer("chemcomp", out);
      if (Skipped(lines)) GTEST_SKIP() << "python3-gemmi is not installed";
      EXPECT_EQ(CheckValid(lines), "ok");
      std::multiset<std::string> atoms, bonds, peerAtoms, peerBonds;
      OurComponent(mol, atoms, bonds);
      for (const std::string& line : lines) {
        if (line.rfind("CCATOM", 0) == 0) peerAtoms.insert(line);
        if (line.rfind("CCBOND", 0) == 0) peerBonds.insert(line);
      }
      EXPECT_EQ(atoms, peerAtoms);
      EXPECT_EQ(bonds, peerBonds);
      std::cout << "  " << path.filename().string() << ": component, " << peerAtoms.size()
                << " atoms and " << peerBonds.size() << " bonds as gemmi reads them\n";
      continue;
    }
    const auto lines = Peer("atoms", out);
    if (Skipped(lines)) GTEST_SKIP() << "python3-gemmi is not installed";
    EXPECT_EQ(CheckValid(lines), "ok");
    const auto ours = OurAtoms(mol);
    std::multiset<std::string> peer;
    // Drops the tag and the serial: in "ATOM 12 CA ..." the search from position 5 stops at the
    // blank after 12, and "CA ..." remains.
    for (const std::string& line : lines)
      if (line.rfind("ATOM ", 0) == 0) peer.insert(line.substr(line.find(' ', 5) + 1));
    EXPECT_EQ(peer.size(), ours.size());
    std::vector<std::string> common;
    // Both multisets are sorted, as the algorithm needs, and repeats are matched one to one. If
    // the sizes agree and the common part is as large as ours, the two sides are equal.
    std::set_intersection(ours.begin(), ours.end(), peer.begin(), peer.end(),
                          std::back_inserter(common));
    EXPECT_EQ(common.size(), ours.size());
    unsigned shown = 0;
    for (const std::string& line : ours)
      if (!peer.count(line) && ++shown <= 5) ADD_FAILURE() << "not read back: " << line;
    std::cout << "  " << path.filename().string() << ": " << common.size() << " of "
              << ours.size() << " atoms round-trip through gemmi.read_structure\n";

    // Each ligand residue (hetero, not water) as a chemical component of its own.
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvResidue>> residues(QvChem::QvGetResidues(mol));
    for (; residues->IsValid(); residues->Next()) {
      const QvChem::QvResidue& residue = *residues->Target();
      if (!residue.IsHetAtom() || residue.GetName() == "HOH") continue;
      QvChem::QvGraphMolecule ligand;
      QvChem::QvSubsetMol(ligand, mol, QvChem::QvAtomIsInResidue(residue));
      ligand.SetTitle(residue.GetName());
      std::string ligandText;
      ASSERT_TRUE(QvChem::QvMMCIFText(ligand, ligandText, options));
      // One name serves the ligands of a file in turn: Spit() replaces the text, and the peer has
      // read it before the next round.
      const fs::path ligandFile = work / (path.stem().string() + "_lig.cif");
      Spit(ligandFile, ligandText);
      // No skip test is needed here, as the "atoms" call on the same file has already shown that
      // gemmi is present.
      const auto ccLines = Peer("chemcomp", ligandFile);
      EXPECT_EQ(CheckValid(ccLines), "ok") << residue.GetName();
      std::multiset<std::string> atoms, bonds, peerAtoms, peerBonds;
      // Taken from the copy, not from the full molecule, so bonds from the ligand to the rest of
      // the structure do not enter the expected list.
      OurComponent(ligand, atoms, bonds);
      for (const std::string& line : ccLines) {
        if (line.rfind("CCATOM", 0) == 0) peerAtoms.insert(line);
        if (line.rfind("CCBOND", 0) == 0) peerBonds.insert(line);
      }
      EXPECT_EQ(atoms, peerAtoms) << residue.GetName();
      EXPECT_EQ(bonds, peerBonds) << residue.GetName();
      ++components;
    }
  }
  std::cout << "  " << components << " ligand residues of the protein files as components\n";
}

// The gemmi program writes the mmCIF from the PDB file, its text is stored in an otherwise empty
// molecule, and the header records made from it are compared with those of the Python peer.
TEST(MMCIFPeerTest, HeaderPairsFromStoredCIFMatchGemmi) {
  if (!fs::exists(kDataDir) || std::system("gemmi --version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no rdkit-data or no gemmi program";
  const QvTest::TempFolder scratch("mmcif_hdr");
  const fs::path& work = scratch.Path();
  for (const char* name : {"5dpv", "5dt0", "6c83", "aurka_protein_2c6e"}) {
    SCOPED_TRACE(name);
    const fs::path cif = work / (std::string(name) + ".cif");
    ASSERT_EQ(std::system(("gemmi convert '" + std::string(kDataDir) + "/" + name + ".pdb' '" +
                           cif.string() + "'")
                              .c_str()),
              0);
    QvChem::QvGraphMolecule mol;
    // Stored first, because the extraction works on the text held by the molecule; no atoms are
    // read in this test.
    QvChem::QvSetCIFBlockData(mol, Slurp(cif));
    ASSERT_TRUE(QvChem::QvExtractPDBHeaderFromCIF(mol));
    // Vectors, not multisets: the order of the header records is part of the comparison.
    std::vector<std::string> ours;
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvSDDataPair>> it(QvChem::QvGetPDBDataPairList(mol));
    for (; it->IsValid(); it->Next()) ours.push_back("HEADER " + it->Target()->tag + it->Target()->value);
    std::vector<std::string> peer;
    for (const std::string& line : Peer("headers", cif))
      if (line.rfind("HEADER ", 0) == 0) peer.push_back(line);
    EXPECT_EQ(ours, peer);
    std::cout << "  " << name << ": " << ours.size() << " header records, same as gemmi: "
              << (ours == peer ? "yes" : "no") << "\n";
  }
}

// Values the formatter keeps as they are: nulls, quoted tokens, text fields.
bool IsToken(const std::string& v) {
  if (v == "." || v == "?") return true;
  // The length test keeps a lone quote from serving as its own closing one.
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front()) return true;
  return v.size() >= 2 && v.front() == ';' && v.back() == ';';
}

// Formatted values read back through gemmi. Documented rewrites: empty and one blank become
// "?" (null), a quoted run of blanks becomes "." (null), leading and trailing line feeds go.
TEST(MMCIFPeerTest, FormattedValuesReadBackThroughGemmi) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP();
  // The output of mt19937 is set by the standard, so with a fixed seed and plain remainders each
  // run tests the same values.
  std::mt19937 random(74);
  const std::string alphabet = "abcXYZ019 _-.,:()[]'\"\n;#$\t";
  std::vector<std::string> values, tokens;
  std::ostringstream list;
  // Two digits a byte, so values with blanks, quotes or line feeds travel as one word: "a" and a
  // line feed give "610a". unsigned char keeps bytes from 0x80 up from becoming negative indexes.
  auto hex = [](const std::string& text) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    return out;
  };
  for (int i = 0; i < 10000; ++i) {
    const std::size_t length = random() % (i % 10 == 0 ? 200 : 12);
    std::string value;
    for (std::size_t k = 0; k < length; ++k) value += alphabet[random() % alphabet.size()];
    std::string token = value;
    QvChem::QvFormatCIFValue(token);
    values.push_back(value);
    tokens.push_back(token);
    list << i << ' ' << hex(token) << '\n';
  }
  const QvTest::TempFile file("values", list.str());
  const auto lines = Peer("values", file.Path());
  if (Skipped(lines)) GTEST_SKIP() << "python3-gemmi is not installed";
  std::map<std::string, unsigned> classes;
  std::map<int, std::string> read;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string kind, answer = "ERROR";
    int index = -1;
    words >> kind >> index;
    if (kind == "VALUE") words >> answer;
    if (index >= 0) read[index] = answer;
  }
  // An ASSERT, since read[i] below would otherwise create an empty answer for a missing index.
  ASSERT_EQ(read.size(), values.size());
  unsigned agree = 0, rewritten = 0;
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    const std::string& value = values[i];
    // An empty value has no hex digits to print, so "-" is expected for it.
    std::string expected = value.empty() ? "-" : hex(value);
    // The documented rewrites.
    std::string stripped = value;
    // Outer line feeds go, inner ones stay. A value of line feeds alone is left as it is, as the
    // searches would find nothing.
    if (stripped.find_first_not_of('\n') != std::string::npos) {
      stripped.erase(0, stripped.find_first_not_of('\n'));
      stripped.erase(stripped.find_last_not_of('\n') + 1);
    }
    const bool blanks = !value.empty() && value.find_first_not_of(' ') == std::string::npos;
    // The order matters: an exact match counts first, then the rewrites, then the values that
    // cannot come back as they were; what is left fails the test. A "." between line feeds is
    // stripped to ".", so NULL is accepted for it as a rewrite. In the third test front() and
    // back() are reached after a line feed was found, so the value is not empty there.
    if (read[i] == expected) {
      ++agree;
    } else if ((read[i] == "NULL" && (value.empty() || blanks || stripped == "." ||
                                      stripped == "?")) ||
               read[i] == hex(stripped)) {
      ++rewritten;
    } else if (IsToken(value) || value.find("\n;") != std::string::npos ||
               (value.find('\n') != std::string::npos &&
                (value.front() == ';' || value.back() == ';' || value.front() == '_' ||
                 value.back() == '\n'))) {
      // Kept as a token, not representable in CIF 1.1, or a text field trimmed of its
      // ';' runs and line feeds (quoted first when it starts with '_').
      ++classes["by design"];
    } else {
      ++classes["other"];
      if (classes["other"] <= 8)
        ADD_FAILURE() << "value [" << value << "] token [" << tokens[i] << "] read " << read[i];
    }
  }
  std::cout << "  " << agree << " of " << values.size() << " values read back unchanged, "
            << rewritten << " by a documented rewrite\n";
  for (const auto& [kind, count] : classes) std::cout << "  " << kind << ": " << count << "\n";
  // The key exists once an "other" value has been counted, so 0 means there was none.
  EXPECT_EQ(classes.count("other"), 0u);
}

}  // namespace
