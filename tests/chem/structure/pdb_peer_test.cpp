// Cross-checks of the PDB reader, connectivity and neighbour search on the PDB files of
// Debian's rdkit-data against gemmi (atoms, residues, coordinates, occupancy, B, ANISOU,
// HELIX and SHEET ranges), RDKit and Open Babel (bonds) and scipy (neighbour pairs), all run
// through pdb_peers.py with /usr/bin/python3. Skips itself when the files or peers are absent.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/tag_data.h"
#include "chem/model/residue.h"
#include "chem/structure/connectivity.h"
#include "chem/structure/nearest_nbrs.h"
#include "chem/structure/pdb_reader.h"
#include "foundation/byte_stream.h"
#include "foundation/error_handler.h"
#include "tests/test_source_folder.h"

namespace {

namespace fs = std::filesystem;
using SerialPair = std::pair<int, int>;

const char* const kDataDir = "/usr/share/RDKit/Contrib/CalcLigRMSD/data";
// Goes both to the peer script and to QvGetNearestNbrs, so the two pair sets are cut at the same
// distance.
constexpr double kCutoff = 4.0;

// Puts the smaller serial first, so a bond or pair compares equal whichever end a program names
// first: (467, 441) becomes (441, 467).
SerialPair Ordered(int a, int b) { return a < b ? SerialPair{a, b} : SerialPair{b, a}; }

// Makes a field exactly one word, because the lines are split at spaces later: outer blanks go,
// inner ones become '_', and an all-blank field becomes "-" so that the words after it keep their
// places.
std::string Blank(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "-";
  std::string trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char& c : trimmed)
    if (c == ' ') c = '_';
  return trimmed;
}

// The serial from the file is the identity shared with the peers; atom indices or pointers would
// mean nothing to them.
int Serial(const QvChem::QvAtomBase& atom) {
  return QvChem::QvAtomGetResidue(atom).GetSerialNumber();
}

// Our atoms in the peer's line form, keyed by model index and serial.
std::multimap<std::pair<int, int>, std::string> OurAtoms(
    const std::vector<std::unique_ptr<QvChem::QvGraphMolecule>>& mols) {
  // A multimap, so atoms that repeat a serial within one model are all kept and compared.
  std::multimap<std::pair<int, int>, std::string> lines;
  for (std::size_t m = 0; m < mols.size(); ++m) {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mols[m]->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const QvChem::QvAtomBase& atom = *it->Target();
      const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(atom);
      float x, y, z;
      mols[m]->GetCoords(&atom, x, y, z);
      QvChem::QvAnisouRecord u;
      // Stands in the last column when the atom has no anisotropic record, so a record that only
      // one side has makes the texts differ.
      std::string anisou = "none";
      if (QvChem::QvGetAnisou(u, &atom)) {
        std::ostringstream text;
        text << u.u11 << ' ' << u.u22 << ' ' << u.u33 << ' ' << u.u12 << ' ' << u.u13 << ' ' << u.u23;
        anisou = text.str();
      }
      char line[256];
      // Atoms are compared as whole strings, so field order, decimals and the Blank() forms must
      // match what the script prints. A change here needs the same change there.
      std::snprintf(line, sizeof line, "%zu %d %s %s %s %d %s %.3f %.3f %.3f %.2f %.2f %s", m,
                    r.GetSerialNumber(), Blank(atom.GetName()).c_str(), Blank(r.GetName()).c_str(),
                    Blank(r.GetChainID()).c_str(), r.GetResidueNumber(),
                    Blank(std::string(1, r.GetInsertCode())).c_str(), x, y, z, r.GetOccupancy(),
                    r.GetBFactor(), anisou.c_str());
      lines.emplace(std::make_pair(int(m), r.GetSerialNumber()), line);
    }
  }
  return lines;
}

struct PeerOutput {
  std::multimap<std::pair<int, int>, std::string> atoms;
  std::set<std::string> helices, sheets;  // "chain num" of each residue in a range
  std::set<SerialPair> rdkit, obabel, pairs;
  // Names of the peers the script could not use. The test looks here first, so that an absent peer
  // is not taken for one that found no bonds or pairs.
  std::set<std::string> skipped;
  std::vector<std::string> helixRanges, sheetRanges;
};

// Runs the script on one file, reads its whole output, then sorts the lines by their first word.
// Lines of an unknown kind are ignored, and if the pipe cannot be opened the result is empty.
PeerOutput RunPeers(const std::string& path) {
  PeerOutput out;
  const std::string script = (QvTest::TestSourceFolder(__FILE__) / "pdb_peers.py").string();
  // The single quotes keep a path with blanks together as one shell argument.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(kCutoff);
  // pclose is the deleter, so the child process is waited for on return; it is not called for a
  // null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::string text;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "ATOM") {
      int model, serial;
      words >> model >> serial;
      // Cuts only "ATOM ", so the text still begins with model and serial, as the lines from
      // OurAtoms do.
      out.atoms.emplace(std::make_pair(model, serial), line.substr(5));
    } else if (kind == "HELIX" || kind == "SHEET") {
      (kind == "HELIX" ? out.helixRanges : out.sheetRanges).push_back(line.substr(6));
    } else if (kind == "RDKIT" || kind == "OBABEL" || kind == "PAIR") {
      int a, b;
      words >> a >> b;
      (kind == "RDKIT" ? out.rdkit : kind == "OBABEL" ? out.obabel : out.pairs).insert(Ordered(a, b));
    } else if (kind == "SKIP") {
      std::string peer;
      words >> peer;
      out.skipped.insert(peer);
    }
  }
  return out;
}

// Residues ("chain number") of our first model whose secondary-structure word is a helix
// (kinds 8-138 but for the sheet kinds) or a strand.
void OurRanges(const QvChem::QvMolBase& mol, std::set<std::string>& helices,
               std::set<std::string>& sheets) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*it->Target());
    // The kind sits in the low byte; the higher bits of the word are masked off before the
    // comparison.
    const int kind = r.GetSecondaryStructure() & 0xFF;
    if (kind == 0) continue;
    // Built like the keys made from the peer's atoms, with "-" for a blank chain. The insertion
    // code is not part of it, so 52 and 52A share one key.
    const std::string key = Blank(r.GetChainID()) + " " + std::to_string(r.GetResidueNumber());
    (kind == 32 || kind == 96 ? sheets : helices).insert(key);
  }
}

// Expands each range into the residues that are really present, ends included: "A 5 - 9 -" marks
// those of A 5 to A 9 found in the set. The insertion codes are read only to reach the words after
// them.
void PeerRanges(const std::vector<std::string>& ranges, const std::set<std::string>& residues,
                std::set<std::string>& marked) {
  for (const std::string& range : ranges) {
    std::istringstream words(range);
    std::string chain, startCode, endCode;
    int start, end;
    words >> chain >> start >> startCode >> end >> endCode;
    for (const std::string& residue : residues) {
      std::istringstream key(residue);
      std::string residueChain;
      int number;
      key >> residueChain >> number;
      if (residueChain == chain && number >= start && number <= end) marked.insert(residue);
    }
  }
}

// The class of a bond that one side has and the other has not.
std::string ResidueKey(const QvChem::QvResidue& r, int offset = 0) {
  // The offset names a neighbour in the sequence by number alone: chain A, residue 180 with offset
  // -1 gives "A179".
  return r.GetChainID() + std::to_string(r.GetResidueNumber() + offset);
}
std::string ResidueKey(const QvChem::QvAtomBase& atom) {
  return ResidueKey(QvChem::QvAtomGetResidue(atom));
}

// Differences looked at one by one: the file's name and the two serials.
struct KnownDifference {
  const char* file;
  int a, b;
  const char* why;
};
const KnownDifference kKnownDifferences[] = {
    // NH1 of ARG 180 lies 1.0 from OE1 of GLU 183 and CZ 1.75: OE1 gets three bonds, and the
    // degree limit breaks every bond between the two residues. RDKit keeps both, obabel one.
    {"5dt0.pdb", 441, 467, "clash, degree limit between residues"},
    {"5dt0.pdb", 442, 467, "clash, degree limit between residues"},
    // A water oxygen 1.06 from CZ of ARG 179: obabel bonds it and then drops CZ's own bonds.
    {"5dt0.pdb", 429, 430, "obabel bonds a clashing water"},
    {"5dt0.pdb", 430, 431, "obabel bonds a clashing water"},
    {"5dt0.pdb", 430, 432, "obabel bonds a clashing water"},
};

// Expects the bare file name, not the path, and a bond already put through Ordered(); the table's
// own serials may stand in either order.
bool IsKnown(const std::string& file, const SerialPair& bond) {
  for (const KnownDifference& known : kKnownDifferences)
    if (file == known.file && Ordered(known.a, known.b) == bond) return true;
  return false;
}

// Names the likely cause of a bond difference. The first test that fits wins, so their order
// matters: a CONECT bond to a metal counts as "CONECT-only", not "metal". Only "other" makes the
// test fail, so widening a class hides differences.
std::string DifferenceClass(const QvChem::QvAtomBase* a, const QvChem::QvAtomBase* b,
                            const std::set<SerialPair>& conect,
                            const std::set<std::string>& altLocResidues) {
  // Must come first, since the tests below dereference both atoms.
  if (a == nullptr || b == nullptr) return "unread atom";
  if (conect.count(Ordered(Serial(*a), Serial(*b)))) return "CONECT-only";
  // Peers that keep every alternate location bond them and then drop bonds by valence.
  if (altLocResidues.count(ResidueKey(*a)) || altLocResidues.count(ResidueKey(*b)))
    return "alternate locations";
  if (a->IsMetal() || b->IsMetal()) return "metal";
  // Atomic numbers 16 and 26 are sulfur and iron. Two sulfurs land here as well, through za == zb.
  const unsigned za = a->GetAtomicNum(), zb = b->GetAtomicNum();
  if ((za == 16 || za == 26) && (zb == 16 || zb == 26) && (za == 26 || zb == 26 || za == zb))
    return "Fe-S";
  for (const QvChem::QvAtomBase* atom : {a, b}) {
    const std::string name = QvChem::QvAtomGetResidue(*atom).GetName();
    if (name == "HOH" || name == "WAT" || name == "DOD" || name == "SO4" || name == "PO4")
      return "solvent";
  }
  // One hydrogen or halogen end is enough: 1, 9, 17, 35 and 53 are H, F, Cl, Br and I.
  for (unsigned z : {za, zb})
    if (z == 1 || z == 9 || z == 17 || z == 35 || z == 53) return "H/F pruning";
  return "other";
}

// Reads the CONECT records straight from the text, independently of the reader under test.
std::set<SerialPair> ConectPairs(const std::string& path) {
  std::set<SerialPair> pairs;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("CONECT", 0) != 0 || line.size() < 16) continue;
    const int a = std::atoi(line.substr(6, 5).c_str());
    // Partner serials start at offsets 11, 16, 21 and 26. The condition amounts to c <
    // line.size(), so a last field cut short by trimmed blanks is still read: a line of 18
    // characters gives offsets 11 and 16, and substr never starts past the end.
    for (std::size_t c = 11; c + 5 <= line.size() + 4 && c < 31; c += 5) {
      const int b = std::atoi(line.substr(c, 5).c_str());
      // A blank field reads as 0 and names no partner.
      if (b != 0) pairs.insert(Ordered(a, b));
    }
  }
  return pairs;
}

// Compares the two bond sets in both directions. Counts in classes and text in details add up over
// calls, while same is set anew by each call.
void CompareBonds(const char* peer, const std::string& file, const std::set<SerialPair>& ours, const std::set<SerialPair>& theirs,
                  const std::map<int, const QvChem::QvAtomBase*>& bySerial,
                  const std::set<SerialPair>& conect, const std::set<std::string>& altLocResidues,
                  std::map<std::string, unsigned>& classes, unsigned& same, std::string& details) {
  // Null for a serial that the first model does not hold; DifferenceClass and describe both allow
  // for it.
  auto atom = [&bySerial](int serial) {
    auto found = bySerial.find(serial);
    return found == bySerial.end() ? nullptr : found->second;
  };
  auto describe = [&atom](const SerialPair& bond) {
    std::string text;
    for (int serial : {bond.first, bond.second}) {
      const QvChem::QvAtomBase* a = atom(serial);
      text += " " + std::to_string(serial);
      if (a) {
        const QvChem::QvResidue& r = QvChem::QvAtomGetResidue(*a);
        text += "(" + std::string(a->GetName()) + r.GetName() + std::to_string(r.GetResidueNumber()) +
                r.GetAlternateLocation() + ")";
      }
    }
    return text;
  };
  same = 0;
  for (const SerialPair& bond : ours) {
    if (theirs.count(bond)) {
      ++same;
      continue;
    }
    // The list is consulted before the classes, so a listed bond never counts as "other".
    const std::string kind = IsKnown(file, bond) ? "listed"
        : DifferenceClass(atom(bond.first), atom(bond.second), conect, altLocResidues);
    ++classes[std::string("ours, not ") + peer + ": " + kind];
    if (kind == "other") details += std::string("    ours, not ") + peer + ":" + describe(bond) + "\n";
  }
  // The reverse direction: shared bonds were counted above and are passed over here.
  for (const SerialPair& bond : theirs) {
    if (ours.count(bond)) continue;
    const std::string kind = IsKnown(file, bond) ? "listed"
        : DifferenceClass(atom(bond.first), atom(bond.second), conect, altLocResidues);
    ++classes[std::string(peer) + ", not ours: " + kind];
    if (kind == "other") details += std::string("    ") + peer + ", not ours:" + describe(bond) + "\n";
  }
}

TEST(PDBPeerTest, RdkitDataFilesAgainstGemmiRdkitObabelAndScipy) {
  if (!fs::exists(kDataDir) || !fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no rdkit-data";
  if (!fs::exists(QvTest::TestSourceFolder(__FILE__) / "pdb_peers.py"))
    GTEST_SKIP() << "pdb_peers.py not found from " << fs::current_path();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kDataDir))
    if (entry.path().extension() == ".pdb") files.push_back(entry.path().string());
  // Directory order is unspecified; sorting keeps the printed report in the same order from run to
  // run.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  // Summed over all files and checked once at the end, so every file's report is printed before
  // bond differences fail the test.
  unsigned otherDifferences = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    PeerOutput peer = RunPeers(path);
    // Ends the whole test, not just this file, because the atom and range checks rest on gemmi.
    // Another absent peer only drops its own comparison.
    if (peer.skipped.count("gemmi")) GTEST_SKIP() << "python3-gemmi is not installed";

    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    QvPlatform::qvisstream in;
    in.openstring(text);
    std::vector<std::unique_ptr<QvChem::QvGraphMolecule>> mols;
    // Each successful read gives one model, and its place in mols is the model index in the keys.
    // The first failed read ends the loop and its molecule is discarded.
    for (;;) {
      auto mol = std::make_unique<QvChem::QvGraphMolecule>();
      if (!QvChem::QvReadPDBFile(in, *mol, QvChem::QvPDBReadFlavor::Default)) break;
      mols.push_back(std::move(mol));
    }
    ASSERT_FALSE(mols.empty());

    // Atoms per model, residues, coordinates, occupancy, B and ANISOU.
    const auto ours = OurAtoms(mols);
    // Catches atoms that only the peer has; the loop below looks up ours alone.
    EXPECT_EQ(ours.size(), peer.atoms.size());
    unsigned atomsAgree = 0;
    for (auto it = ours.begin(); it != ours.end(); ++it) {
      auto [first, last] = peer.atoms.equal_range(it->first);
      bool found = false;
      for (auto p = first; p != last && !found; ++p) found = p->second == it->second;
      atomsAgree += found;
      EXPECT_TRUE(found) << it->second;
    }

    // HELIX and SHEET ranges on the first model.
    std::set<std::string> residues, ourHelices, ourSheets, peerHelices, peerSheets;
    for (const auto& [key, line] : peer.atoms) {
      if (key.first != 0) continue;
      std::istringstream words(line);
      std::string model, serial, name, resname, chain, number;
      words >> model >> serial >> name >> resname >> chain >> number;
      residues.insert(chain + " " + number);
    }
    OurRanges(*mols[0], ourHelices, ourSheets);
    PeerRanges(peer.helixRanges, residues, peerHelices);
    PeerRanges(peer.sheetRanges, residues, peerSheets);
    // A residue in both a helix and a strand keeps the later record's mark.
    std::set<std::string> both;
    for (const std::string& r : peerHelices)
      if (peerSheets.count(r)) both.insert(r);
    // The peer's ranges put such a residue in both sets, ours in one, so it is taken out of all
    // four before comparing.
    for (const std::string& r : both) {
      peerHelices.erase(r);
      peerSheets.erase(r);
      ourHelices.erase(r);
      ourSheets.erase(r);
    }
    EXPECT_EQ(ourHelices, peerHelices);
    EXPECT_EQ(ourSheets, peerSheets);

    // Bonds of the first model.
    QvChem::QvDetermineConnectivity(*mols[0], true);
    std::set<SerialPair> ourBonds;
    std::map<int, const QvChem::QvAtomBase*> bySerial;
    {
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> it(mols[0]->GetAtoms());
      // emplace keeps the first atom when a serial repeats. The pointers stay good as long as mols
      // owns the molecule.
      for (; it->IsValid(); it->Next()) bySerial.emplace(Serial(*it->Target()), it->Target());
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mols[0]->GetBonds());
      for (; bonds->IsValid(); bonds->Next())
        ourBonds.insert(Ordered(Serial(*bonds->Target()->GetBgn()), Serial(*bonds->Target()->GetEnd())));
    }
    const std::set<SerialPair> conect = ConectPairs(path);
    // An alternate location in residue 180 of chain A enters A179, A180 and A181.
    std::set<std::string> altLocResidues;
    // Residues with alternate locations and their neighbours in the chain, whose bonds to
    // them a peer that keeps every location also prunes.
    for (const auto& [serial, atom] : bySerial)
      if (QvChem::QvAtomGetResidue(*atom).GetAlternateLocation() != ' ')
        for (int offset : {-1, 0, 1})
          altLocResidues.insert(ResidueKey(QvChem::QvAtomGetResidue(*atom), offset));
    std::map<std::string, unsigned> classes;
    unsigned sameRdkit = 0, sameObabel = 0;
    std::string details;
    const std::string name = fs::path(path).filename().string();
    if (!peer.skipped.count("rdkit"))
      CompareBonds("RDKit", name, ourBonds, peer.rdkit, bySerial, conect, altLocResidues, classes,
                 sameRdkit, details);
    if (!peer.skipped.count("obabel"))
      CompareBonds("obabel", name, ourBonds, peer.obabel, bySerial, conect, altLocResidues,
                 classes, sameObabel, details);

    // Neighbour pairs by every method against scipy's.
    for (unsigned method : {1u, 2u, 3u}) {
      // Larger molecules are still checked by methods 2 and 3.
      if (method == 1 && mols[0]->NumAtoms() > 3000) continue;
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvNbrs>> it(
          QvChem::QvGetNearestNbrs(*mols[0], kCutoff, method));
      // Being a set of ordered pairs, it compares which pairs were found, not their order or how
      // often each was reported.
      std::set<SerialPair> pairs;
      for (; it->IsValid(); it->Next())
        pairs.insert(Ordered(Serial(*it->Target()->first), Serial(*it->Target()->second)));
      if (!peer.skipped.count("scipy")) {
        EXPECT_EQ(pairs, peer.pairs) << "method " << method;
      }
    }

    std::cout << fs::path(path).filename().string() << ": models " << mols.size() << ", atoms "
              << atomsAgree << "/" << ours.size() << " agree with gemmi, helix residues "
              << ourHelices.size() << ", strand residues " << ourSheets.size() << "; bonds "
              << ourBonds.size() << ", RDKit " << peer.rdkit.size() << " (" << sameRdkit
              << " shared), obabel " << peer.obabel.size() << " (" << sameObabel << " shared); pairs "
              << peer.pairs.size() << "\n";
    for (const auto& [kind, count] : classes) {
      std::cout << "    " << kind << ": " << count << "\n";
      // The label also holds the direction and the peer, as in "ours, not RDKit: other", so the
      // class is searched for within it.
      if (kind.find("other") != std::string::npos) otherDifferences += count;
    }
    std::cout << details;
  }
  // The only verdict on bonds: differences in the named classes are printed but do not fail.
  EXPECT_EQ(otherDifferences, 0u) << "bond differences outside the named classes";
}

}  // namespace
