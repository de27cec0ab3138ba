// Residue perception against the residue records of real protein files (rdkit-data's PDB
// files): the atoms are read with their file records and names, which are then removed, so
// perception sees the bare graph (elements, coordinates, single bonds from distances). Every
// atom of a standard residue must come back with the file's residue name and atom name, the
// file's residues must come back as one perceived residue each, numbered consecutively along
// each traced chain, and each traced chain must lie in one file chain. A second pass keeps
// the file's chains, numbers and insert codes and must give them back exactly. Skipped when
// the files are absent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chem/model/graph_molecule.h"
#include "chem/perception/atom_queries.h"  // QvGetFirstNbr
#include "chem/model/residue.h"
#include "chem/perception/residue_perception.h"
#include "chem/model/residue_tables.h"
#include "foundation/error_handler.h"
#include "tests/chem/perception/structure_files.h"

namespace {

namespace fs = std::filesystem;
using QvChem::QvAtomBase;
using QvChem::QvResidue;

const char kDataDir[] = "/usr/share/RDKit/Contrib/CalcLigRMSD/data/";

struct FileAtom {
  QvResidue record;
  std::string name;
};

using Truth = std::map<const QvAtomBase*, FileAtom>;

Truth TakeFileRecords(QvChem::QvGraphMolecule& mol) {
  Truth truth;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next())
    truth[atom->Target()] = {QvChem::QvAtomGetResidue(*atom->Target()), atom->Target()->GetName()};
  return truth;
}

void MakeBare(QvChem::QvGraphMolecule& mol) {
  QvChem::QvClearResidues(mol);
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atom(mol.GetAtoms());
  for (; atom->IsValid(); atom->Next()) atom->Target()->SetName("");
}

// Residue names that stand for one amino acid: protonation variants read as the residue.
char OneLetter(const std::string& residueName) {
  const unsigned code = QvChem::QvGetResidueIndexByName(residueName.c_str());
  return code >= 1 && code <= 31 && code != 21 ? QvChem::QvGetAminoAcidCode(code) : '\0';
}

// What a residue is compared as: its one-letter code, a cap by name, or nothing.
std::string KindOf(const std::string& residueName) {
  if (const char letter = OneLetter(residueName)) return std::string(1, letter);
  for (const char* cap : {"ACE", "NME", "NHE", "FOR"})
    if (residueName == cap) return residueName;
  return "";
}

using ResidueKey = std::tuple<std::string, int, char>;  // chain, number, insert code

ResidueKey KeyOf(const QvResidue& record) {
  return {record.GetChainID(), record.GetResidueNumber(), record.GetInsertCode()};
}

// Heavy atoms of each amino acid, OXT not counted, by one-letter code.
unsigned StandardHeavyAtoms(char letter) {
  switch (letter) {
    case 'G': return 4;
    case 'A': return 5;
    case 'C': case 'S': return 6;
    case 'P': case 'T': case 'V': return 7;
    case 'D': case 'I': case 'L': case 'M': case 'N': return 8;
    case 'E': case 'K': case 'Q': return 9;
    case 'H': return 10;
    case 'F': case 'R': return 11;
    case 'Y': return 12;
    case 'W': return 14;
    default: return 0;
  }
}

// File residues whose graph is not the residue's: side-chain atoms missing from the model,
// or a bond to another residue other than a peptide or disulfide bond (atoms of clashing
// side chains closer than a bond length become bonded when bonds come from distances).
std::set<ResidueKey> IrregularResidues(const Truth& truth, unsigned& incomplete,
                                       unsigned& crossBonded) {
  std::map<ResidueKey, unsigned> heavyCount;
  std::map<ResidueKey, char> letterOf;
  std::set<ResidueKey> irregular;
  for (const auto& [atom, file] : truth) {
    if (atom->IsHydrogen() || file.name == " OXT") continue;
    heavyCount[KeyOf(file.record)]++;
    letterOf[KeyOf(file.record)] = OneLetter(file.record.GetName());
  }
  for (const auto& [key, count] : heavyCount)
    if (letterOf[key] != '\0' && count < StandardHeavyAtoms(letterOf[key])) {
      irregular.insert(key);
      ++incomplete;
    }
  std::set<ResidueKey> bonded;
  for (const auto& [atom, file] : truth) {
    std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> nbr(atom->GetAtoms());
    for (; nbr->IsValid(); nbr->Next()) {
      const FileAtom& other = truth.at(nbr->Target());
      if (KeyOf(other.record) == KeyOf(file.record)) continue;
      const bool peptide = (file.name == " C  " && other.name == " N  ") ||
                           (file.name == " N  " && other.name == " C  ");
      const bool disulfide = file.name == " SG " && other.name == " SG ";
      if (!peptide && !disulfide) bonded.insert(KeyOf(file.record));
    }
  }
  for (const ResidueKey& key : bonded)
    if (letterOf.count(key) && letterOf[key] != '\0' && irregular.insert(key).second) ++crossBonded;
  return irregular;
}

struct Tally {
  unsigned atoms = 0, residues = 0;
  unsigned nameMismatches = 0, atomNameMismatches = 0, splitResidues = 0, mergedResidues = 0;
  unsigned numberingBreaks = 0, chainsAcrossFileChains = 0;
  unsigned hydrogenNameMismatches = 0;
  unsigned incomplete = 0, crossBonded = 0;
  std::vector<std::string> examples;
  void Note(const std::string& text) {
    if (examples.size() < 12) examples.push_back(text);
  }
};

// Known, explained differences (none of them counts as a mismatch below):
// - Hydrogens on equivalent positions (HB2/HB3 of one CH2, the three H of a methyl) take
//   their digits in bond order, not by prochirality, so they are compared as a set per
//   heavy atom.
// - Cap hydrogens written " H1 ", " H2 ", " H3 " on the acetyl methyl by some force-field
//   tools are " HH31" ... in the current style; cap hydrogens are not compared.
// - Protonation variants (HID, HIE, CYX, ...) come back as the standard residue.
void CompareStandardResidues(const Truth& truth, Tally& tally) {
  std::map<ResidueKey, std::set<ResidueKey>> perceivedOfFile, fileOfPerceived;
  std::map<std::string, std::set<std::string>> fileChainsOfChain;
  std::map<std::string, std::map<int, std::set<int>>> offsets;  // chain: perceived number
  std::map<const QvAtomBase*, std::multiset<std::string>> fileH, perceivedH;
  const std::set<ResidueKey> irregular =
      IrregularResidues(truth, tally.incomplete, tally.crossBonded);
  for (const auto& [atom, file] : truth) {
    const std::string kind = KindOf(file.record.GetName());
    if (kind.empty() || file.record.IsHetAtom() || irregular.count(KeyOf(file.record))) continue;
    const QvResidue& perceived = QvChem::QvAtomGetResidue(*atom);
    if (atom->IsHydrogen()) {
      if (const QvAtomBase* heavy = QvChem::QvGetFirstNbr(*atom)) {
        fileH[heavy].insert(file.name);
        perceivedH[heavy].insert(atom->GetName());
      }
      continue;
    }
    ++tally.atoms;
    const std::string where = file.record.GetChainID() + ":" + file.record.GetName() +
                              std::to_string(file.record.GetResidueNumber()) + ":" + file.name;
    if (KindOf(perceived.GetName()) != kind) {
      ++tally.nameMismatches;
      tally.Note(where + " residue " + perceived.GetName());
    }
    if (file.name != atom->GetName()) {
      ++tally.atomNameMismatches;
      tally.Note(where + " atom '" + atom->GetName() + "'");
    }
    perceivedOfFile[KeyOf(file.record)].insert(KeyOf(perceived));
    fileOfPerceived[KeyOf(perceived)].insert(KeyOf(file.record));
    fileChainsOfChain[perceived.GetChainID()].insert(file.record.GetChainID());
    offsets[perceived.GetChainID()][file.record.GetResidueNumber() - perceived.GetResidueNumber()]
        .insert(perceived.GetResidueNumber());
  }
  tally.residues += unsigned(perceivedOfFile.size());
  for (const auto& [key, perceived] : perceivedOfFile)
    if (perceived.size() != 1) {
      ++tally.splitResidues;
      tally.Note("file residue " + std::get<0>(key) + std::to_string(std::get<1>(key)) + " split");
    }
  for (const auto& [key, files] : fileOfPerceived)
    if (files.size() != 1) {
      ++tally.mergedResidues;
      tally.Note("perceived residue " + std::get<0>(key) + std::to_string(std::get<1>(key)) +
                 " merges file residues");
    }
  for (const auto& [chain, files] : fileChainsOfChain)
    if (files.size() != 1) ++tally.chainsAcrossFileChains;
  // Along a traced chain the file numbers run parallel to the perceived ones; each jump in
  // the file numbering (an insertion, a numbering gap without a chain break) adds one offset.
  for (const auto& [chain, byOffset] : offsets)
    if (byOffset.size() != 1) {
      tally.numberingBreaks += unsigned(byOffset.size() - 1);
      tally.Note("chain " + chain + ": " + std::to_string(byOffset.size()) + " offsets");
    }
  for (const auto& [heavy, names] : fileH)
    if (names != perceivedH[heavy]) {
      ++tally.hydrogenNameMismatches;
      std::string text = "H on '" + std::string(heavy->GetName()) + "':";
      for (const std::string& n : names) text += " '" + n + "'";
      text += " vs";
      for (const std::string& n : perceivedH[heavy]) text += " '" + n + "'";
      tally.Note(text);
    }
}

struct ProteinCase {
  const char* file;
  unsigned hydrogenSets;  // heavy atoms whose hydrogens the file names otherwise
};

const ProteinCase kProteins[] = {
    {"5dpv.pdb", 0},
    {"5dt0.pdb", 0},
    {"6c83.pdb", 0},
    // The acetyl cap's methyl hydrogens are " H1 ", " H2 ", " H3 " in this file.
    {"aurka_protein_2c6e.pdb", 1},
};

// Reads each protein that is installed, with its hetero groups, and hands it over with the
// file's records; the number of proteins read.
template <class Check>
unsigned ForEachProtein(Check&& check) {
  const QvSystem::QvScopedErrorLevel quiet(QvSystem::QvErrorLevel::Error);
  unsigned proteins = 0;
  for (const ProteinCase& c : kProteins) {
    const std::string path = std::string(kDataDir) + c.file;
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(c.file);
    QvChem::QvGraphMolecule mol;
    EXPECT_TRUE(QvTest::ReadPdbFile(path, mol, true));
    const Truth truth = TakeFileRecords(mol);
    check(c, mol, truth);
    ++proteins;
  }
  return proteins;
}

TEST(ResiduePerceptionPdbTest, BareGraphGivesBackTheFileResidues) {
  const unsigned proteins = ForEachProtein([](const ProteinCase& c, QvChem::QvGraphMolecule& mol,
                                              const Truth& truth) {
    MakeBare(mol);
    QvChem::QvPerceiveResidues(mol, QvChem::QvResiduePreserve::None);
    Tally tally;
    CompareStandardResidues(truth, tally);
    std::printf("%s: %u residues, %u heavy atoms (%u incomplete and %u cross-bonded residues "
                "left out); residue names %u, atom names %u, split %u, merged %u, numbering "
                "breaks %u, hydrogen sets %u differ\n",
                c.file, tally.residues, tally.atoms, tally.incomplete, tally.crossBonded,
                tally.nameMismatches,
                tally.atomNameMismatches, tally.splitResidues, tally.mergedResidues,
                tally.numberingBreaks, tally.hydrogenNameMismatches);
    for (const std::string& example : tally.examples) std::printf("  %s\n", example.c_str());
    EXPECT_EQ(tally.nameMismatches, 0u);
    EXPECT_EQ(tally.atomNameMismatches, 0u);
    EXPECT_EQ(tally.splitResidues, 0u);
    EXPECT_EQ(tally.mergedResidues, 0u);
    EXPECT_EQ(tally.chainsAcrossFileChains, 0u);
    EXPECT_EQ(tally.numberingBreaks, 0u);
    EXPECT_EQ(tally.hydrogenNameMismatches, c.hydrogenSets);
  });
  if (proteins == 0) GTEST_SKIP() << "rdkit-data's PDB files are not installed";
}

// Perception that keeps the file's chains, numbers and insert codes gives every atom, hetero
// groups included, exactly the file's residue; residue names and atom names are perceived.
TEST(ResiduePerceptionPdbTest, PreservedFieldsComeBackExactly) {
  const unsigned proteins = ForEachProtein([](const ProteinCase&, QvChem::QvGraphMolecule& mol,
                                              const Truth& truth) {
    unsigned incomplete = 0, crossBonded = 0;
    const std::set<ResidueKey> irregular = IrregularResidues(truth, incomplete, crossBonded);
    QvChem::QvPerceiveResidues(mol, QvChem::QvResiduePreserve::ChainID |
                                        QvChem::QvResiduePreserve::ResidueNumber |
                                        QvChem::QvResiduePreserve::InsertCode);
    unsigned differ = 0, named = 0;
    for (const auto& [atom, file] : truth) {
      const QvResidue& perceived = QvChem::QvAtomGetResidue(*atom);
      if (KeyOf(perceived) != KeyOf(file.record)) ++differ;
      if (irregular.count(KeyOf(file.record)) || file.record.IsHetAtom() || atom->IsHydrogen())
        continue;
      if (KindOf(file.record.GetName()).empty()) continue;
      ++named;
      EXPECT_EQ(KindOf(perceived.GetName()), KindOf(file.record.GetName()));
      EXPECT_EQ(std::string(atom->GetName()), file.name);
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(named, 2000u);
  });
  if (proteins == 0) GTEST_SKIP() << "rdkit-data's PDB files are not installed";
}

}  // namespace
