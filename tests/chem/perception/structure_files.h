// Test and benchmark helpers that read 3D structures from the files of Debian's rdkit-data
// without the toolkit's own readers, so that a reader fault cannot hide a perception one: the atom and bond blocks of V2000 SD records, and the
// ATOM/HETATM lines of PDB files with bonds from covalent radii. Bare molecules carry elements,
// coordinates (dimension 3) and single bonds only, as a 3D reader leaves them.

#ifndef QV_TESTS_CHEM_PERCEPTION_STRUCTURE_FILES_H
#define QV_TESTS_CHEM_PERCEPTION_STRUCTURE_FILES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "chem/model/element_data.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"

namespace QvTest {

struct SdAtom {
  unsigned atomicNum;
  double x, y, z;
  int charge;
};

struct SdBond {
  unsigned a, b;  // 0-based
  unsigned order;
};

struct SdRecord {
  std::string title;
  std::vector<SdAtom> atoms;
  std::vector<SdBond> bonds;
};

inline int SdIntField(const std::string& line, std::size_t pos, std::size_t width) {
  if (pos >= line.size()) return 0;
  return std::atoi(line.substr(pos, width).c_str());
}

// V2000 records only; a record whose counts or blocks cannot be read is skipped.
inline std::vector<SdRecord> ReadSdFile(const std::string& path) {
  std::vector<SdRecord> records;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    SdRecord record;
    record.title = line;
    std::string header[3];
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) ok = static_cast<bool>(std::getline(in, header[i]));
    const std::string& counts = header[2];
    const int atomCount = SdIntField(counts, 0, 3), bondCount = SdIntField(counts, 3, 3);
    ok = ok && counts.find("V2000") != std::string::npos && atomCount > 0;
    for (int i = 0; ok && i < atomCount; ++i) {
      ok = static_cast<bool>(std::getline(in, line)) && line.size() >= 34;
      if (!ok) break;
      SdAtom atom{};
      atom.x = std::atof(line.substr(0, 10).c_str());
      atom.y = std::atof(line.substr(10, 10).c_str());
      atom.z = std::atof(line.substr(20, 10).c_str());
      atom.atomicNum = QvChem::QvGetAtomicNumFromSymbol(line.substr(31, 3).c_str());
      const int code = SdIntField(line, 36, 3);
      atom.charge = code >= 1 && code <= 7 && code != 4 ? 4 - code : 0;
      record.atoms.push_back(atom);
    }
    for (int i = 0; ok && i < bondCount; ++i) {
      ok = static_cast<bool>(std::getline(in, line));
      if (!ok) break;
      const int a = SdIntField(line, 0, 3), b = SdIntField(line, 3, 3);
      const int order = SdIntField(line, 6, 3);
      ok = a >= 1 && b >= 1 && a <= atomCount && b <= atomCount;
      if (ok) record.bonds.push_back(SdBond{unsigned(a - 1), unsigned(b - 1), unsigned(order)});
    }
    bool chargeLines = false;
    while (std::getline(in, line) && line.rfind("$$$$", 0) != 0) {
      if (line.rfind("M  CHG", 0) != 0) continue;
      if (!chargeLines) {
        for (SdAtom& atom : record.atoms) atom.charge = 0;  // M  CHG replaces the atom block
        chargeLines = true;
      }
      const int entries = SdIntField(line, 6, 3);
      for (int k = 0; k < entries; ++k) {
        const int atom = SdIntField(line, 10 + 8 * k, 3);
        if (atom >= 1 && atom <= atomCount)
          record.atoms[atom - 1].charge = SdIntField(line, 14 + 8 * k, 3);
      }
    }
    if (ok) records.push_back(std::move(record));
  }
  return records;
}

// Elements, coordinates and single bonds in file order; no charges, no hydrogen counts.
inline void BuildBareMolecule(const SdRecord& record, QvChem::QvGraphMolecule& mol) {
  std::vector<QvChem::QvAtomBase*> atoms;
  for (const SdAtom& a : record.atoms) {
    QvChem::QvAtomBase* atom = mol.NewAtom(a.atomicNum);
    mol.SetCoords(atom, a.x, a.y, a.z);
    atoms.push_back(atom);
  }
  for (const SdBond& b : record.bonds) mol.NewBond(atoms[b.a], atoms[b.b], 1);
  mol.SetDimension(3);
  mol.SetTitle(record.title);
}

// Reads the first model of a PDB file: ATOM records (and HETATM ones when asked, waters
// never), alternate location blank or 'A'. Each atom gets its four-character name and a
// residue record; bonds join atoms closer than the sum of their covalent radii plus 0.45,
// hydrogens never to each other. False when nothing was read.
inline bool ReadPdbFile(const std::string& path, QvChem::QvGraphMolecule& mol, bool withHetero) {
  std::ifstream in(path);
  std::string line;
  struct Placed {
    QvChem::QvAtomBase* atom;
    double x, y, z, radius;
  };
  std::vector<Placed> placed;
  while (std::getline(in, line)) {
    if (line.rfind("ENDMDL", 0) == 0) break;
    const bool hetero = line.rfind("HETATM", 0) == 0;
    if ((line.rfind("ATOM  ", 0) != 0 && !(hetero && withHetero)) || line.size() < 54) continue;
    const char altLoc = line[16];
    const std::string residueName = line.substr(17, 3);
    if ((altLoc != ' ' && altLoc != 'A') || residueName == "HOH") continue;
    std::string element = line.size() >= 78 ? line.substr(76, 2) : line.substr(12, 2);
    unsigned atomicNum = QvChem::QvGetAtomicNumFromSymbol(element.c_str());
    if (atomicNum == 0) atomicNum = QvChem::QvGetAtomicNumFromSymbol(line.substr(13, 1).c_str());
    QvChem::QvAtomBase* atom = mol.NewAtom(atomicNum);
    const double x = std::atof(line.substr(30, 8).c_str());
    const double y = std::atof(line.substr(38, 8).c_str());
    const double z = std::atof(line.substr(46, 8).c_str());
    mol.SetCoords(atom, x, y, z);
    atom->SetName(line.substr(12, 4));
    QvChem::QvResidue residue;
    residue.SetName(residueName);
    residue.SetResidueNumber(std::atoi(line.substr(22, 4).c_str()));
    residue.SetChainID(std::string(1, line[21]));
    residue.SetInsertCode(line[26]);
    residue.SetHetAtom(hetero);
    residue.SetSerialNumber(std::atoi(line.substr(6, 5).c_str()));
    QvChem::QvAtomSetResidue(*atom, residue);
    placed.push_back(Placed{atom, x, y, z, QvChem::QvGetCovalentRadius(atomicNum)});
  }
  // A sweep along x finds every pair within bonding distance without testing all pairs.
  std::vector<std::size_t> byX(placed.size());
  for (std::size_t i = 0; i < byX.size(); ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(),
            [&](std::size_t a, std::size_t b) { return placed[a].x < placed[b].x; });
  constexpr double kTolerance = 0.45, kMaxReach = 2 * 1.6 + kTolerance;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t s = 0; s < byX.size(); ++s) {
    const Placed& p = placed[byX[s]];
    for (std::size_t t = s + 1; t < byX.size() && placed[byX[t]].x - p.x < kMaxReach; ++t) {
      const Placed& q = placed[byX[t]];
      if (p.atom->IsHydrogen() && q.atom->IsHydrogen()) continue;
      const double d2 =
          (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
      const double reach = p.radius + q.radius + kTolerance;
      if (d2 > 0.16 && d2 < reach * reach)
        pairs.emplace_back(std::min(byX[s], byX[t]), std::max(byX[s], byX[t]));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [a, b] : pairs) mol.NewBond(placed[a].atom, placed[b].atom, 1);
  mol.SetDimension(3);
  return !placed.empty();
}

}  // namespace QvTest

#endif
