#include "chem/structure/connectivity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/element_data.h"
#include "chem/model/geometry.h"
#include "chem/model/graph_molecule.h"  // the bonds and coordinates of a graph molecule directly
#include "chem/model/residue_tables.h"
#include "chem/structure/cell_grid.h"
#include "foundation/error_handler.h"
#include "foundation/tag_registry.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

constexpr double kMaxDistance2 = 19.63;
constexpr double kMinDistance2 = 0.16;
constexpr float kTolerance = 0.45f;
constexpr float kSweepMargin = 2.44f;
constexpr double kIronSulfur2 = 14.2884;
constexpr double kHalogenRatio = 1.4;
// The cells of the bond order above 100 entries: 1 / 4.43. No two radii allow a bond as long
// as a cell is wide (1.99 + 1.99 + 0.45 is 4.4299998 in single precision), so a bondable pair
// lies in neighbouring cells.
constexpr double kOrderCellFactor = 0.22573363431151244;

using AtomIter = std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>>;
using BondIter = std::unique_ptr<QvSystem::QvIterBase<QvBondBase>>;

// The covalent radii as the pair test sums them, for the atomic numbers below 256.
const float* RadiusTable() {
  static const auto table = [] {
    std::array<float, 256> radii{};
    for (unsigned z = 0; z < radii.size(); ++z)
      radii[z] = static_cast<float>(QvGetCovalentRadius(z));
    return radii;
  }();
  return table.data();
}

// The distance rule of a bond: the squared distance (double, summed over x, y and z from the
// float coordinates) no less than 0.16 and no more than 19.63 or the square of the radius sum
// plus 0.45 (summed in single precision). Inlined: the cell search asks it once per candidate.
template <class A, class B>
[[gnu::always_inline]] inline bool WithinBondLength(const A& a, const B& b) {
  const float sum = a.radius + b.radius + kTolerance;
  const double dx = double(a.x) - double(b.x);
  const double dy = double(a.y) - double(b.y);
  const double dz = double(a.z) - double(b.z);
  const double d2 = dx * dx + dy * dy + dz * dz;
  const double limit = std::min(kMaxDistance2, double(sum) * double(sum));
  // One branch: almost every candidate fails, and early exits would be mispredicted.
  return (d2 >= kMinDistance2) & (d2 <= limit);
}

// QvMaxExplicitDegree, inlined where connectivity asks it of every atom.
constexpr unsigned MaxExplicitDegree(unsigned atomicNum) {
  switch (atomicNum) {
    case 1: case 9: case 35: return 1;
    case 8: return 2;
    case 5: case 53: return 3;
    default: return 4;
  }
}

// The elements whose atoms keep one bond: hydrogen and the halogens up to iodine.
constexpr bool IsTerminal(unsigned atomicNum) {
  return atomicNum == 1 || atomicNum == 9 || atomicNum == 17 || atomicNum == 35 ||
         atomicNum == 53;
}

constexpr uint8_t kMarkMetal = 1;
constexpr uint8_t kMarkForeignExcluded = 2;  // solvent or excluded ligand: never bonded to another residue
constexpr uint8_t kMarkDisulfide = 4;        // cysteine " SG "
constexpr uint8_t kMarkHadBonds = 8;
constexpr uint8_t kMarkBlockedHydrogen = 16;  // a hydrogen already bonded by an mmCIF component definition

// What the pair test needs of an atom apart from its place, gathered once so that candidate
// pairs cost no look-ups of generic data.
struct AtomEntry {
  QvAtomBase* atom;
  uint32_t run;       // its residue run (ResidueRuns)
  uint8_t marks;      // the kMark bits above
  uint8_t atomicNum;  // below 256: the radius table's range
  uint8_t degree;     // its explicit degree, counting the bonds made here; 255 for more
};

// An atom left out of the entries (no radius or no finite place) that the pruning may still
// change: its bonds came before.
struct SkippedAtom {
  QvAtomBase* atom;
  uint32_t before;  // the entries collected before it
};

// An entry's place, kept apart from the rest for the searches, which read only this.
struct EntryPoint {
  float x, y, z, radius;
};

// The atoms the pruning passes after bonding may change, each list in the molecule's atom
// order: degrees only fall during pruning, so an atom within its limits after bonding stays
// there, and each pass checks its candidates again.
struct PruneCandidates {
  std::vector<QvAtomBase*> overDegree;  // above QvMaxExplicitDegree
  std::vector<QvAtomBase*> terminal;    // H, F, Cl, Br or I with more than one bond
  bool iron = false;                    // without iron no S-Fe rule applies
};

bool IsSolventResidue(unsigned code) {
  switch (code) {
    case 100: case 101: case 109: case 113: case 114: case 115: case 119: case 121: case 123:
      return true;
    default:
      return false;
  }
}

bool IsExcludedLigandResidue(const std::string& name) {
  static const char* const kPrefixes[] = {" OH", "ACY", "AZI", "HEX", "OCT", "PER", "TRD", "UND"};
  if (name.size() < 3) return false;
  for (const char* prefix : kPrefixes)
    if (name.compare(0, 3, prefix) == 0) return true;
  return false;
}

bool IsBlank(char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); }

bool HasFlag(const QvSystem::QvBase& object, unsigned tag) {
  return object.HasData(tag) && object.GetData<bool>(tag);
}

bool HasSpecBond(const QvAtomBase& atom, unsigned specTag) {
  BondIter bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (HasFlag(*bonds->Target(), specTag)) return true;
  return false;
}

// The state of a graph molecule (the exact class), else null.
QvGraphMolState* GraphState(QvMolBase& mol) {
  static const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();
  return mol.GetTypeId() == kGraphMolecule ? &static_cast<QvGraphMolecule&>(mol).GetState()
                                           : nullptr;
}

bool DebugOn() { return QvErrorHandler::GetLevel() <= QvSystem::QvErrorLevel::Debug; }

std::string ResidueText(const QvResidue& residue) { return QvResidueToString(residue, " "); }

// The residue records of the entries, one per run of consecutive entries whose records agree
// in every field the residue test compares, the fragment and the alternate location: the
// pair test then reads these few records, not a record in each atom's store.
class ResidueRuns {
 public:
  void Reserve(std::size_t entries) { runs_.reserve(entries); }
  // The run of the next entry, whose record is residue.
  uint32_t Add(const QvResidue& residue) {
    if (runs_.empty() || !QvSameResidue(runs_.back(), residue) ||
        runs_.back().GetFragmentNumber() != residue.GetFragmentNumber() ||
        runs_.back().GetAlternateLocation() != residue.GetAlternateLocation())
      runs_.push_back(residue);
    return uint32_t(runs_.size() - 1);
  }
  const QvResidue& operator[](uint32_t run) const { return runs_[run]; }

 private:
  std::vector<QvResidue> runs_;
};

// The candidate pairs come in the order the bonds are made, which the bond list shows and the
// pruning walks (ties keep the earlier bond): up to 12 entries every pair in entry order; up to
// 100 a sweep along z; above that the order of a spatial hash over cells 4.43 wide (numbered
// by truncation toward zero) that files the entries one by one: by the later entry, then by
// where the earlier entry's cell lies among the 27 around the later one's, then from the most
// recently filed earlier entry back.
class ConnectivityBuilder {
 public:
  ConnectivityBuilder(QvMolBase& mol, bool altLocs)
      : mol_(mol), graph_(GraphState(mol)), altLocs_(altLocs) {}

  void Build() {
    CollectEntries();
    const std::size_t n = entries_.size();
    if (n >= 2) {
      if (graph_ != nullptr) graph_->ReserveBonds(0);
      if (n <= 12)
        AllPairs();
      else if (n <= 100)
        SortedSweep();
      else
        CellSearch();
    }
    decltype(points_)().swap(points_);
    FindCandidates();
    decltype(entries_)().swap(entries_);
  }

  // After Build: the candidates of the pruning passes.
  const PruneCandidates& Candidates() const { return candidates_; }

 private:
  void CollectEntries() {
    const unsigned specTag = QvSystem::QvGetTag(QvMMCIFSpecBondFlagName);
    entries_.reserve(mol_.NumAtoms());
    points_.reserve(mol_.NumAtoms());
    runs_.Reserve(mol_.NumAtoms());
    // A graph molecule's coordinates are read where it stores them (zeros from its capacity
    // up); a graph molecule without deleted atoms gives its atom list.
    const float* const stored = graph_ != nullptr ? graph_->GetCoordArray() : nullptr;
    const std::size_t storedAtoms = stored != nullptr ? graph_->GetCoordCapacity() : 0;
    const std::vector<QvAtomBase*>* const list =
        graph_ != nullptr && graph_->GetAtomVector().size() == mol_.NumAtoms()
            ? &graph_->GetAtomVector()
            : nullptr;
    AtomIter atoms(list == nullptr ? mol_.GetAtoms() : nullptr);
    for (std::size_t k = 0;; ++k) {
      QvAtomBase* atom;
      if (list != nullptr) {
        if (k == list->size()) break;
        atom = (*list)[k];
      } else {
        if (!atoms->IsValid()) break;
        atom = atoms->Target();
        atoms->Next();
      }
      const unsigned atomicNum = atom->GetAtomicNum();
      candidates_.iron = candidates_.iron || atomicNum == 26;
      const float radius = atomicNum < 256 ? radii_[atomicNum] : 0.0f;
      const auto skip = [&] {
        if (atom->GetExplicitDegree() > 1)
          skipped_.push_back(SkippedAtom{atom, uint32_t(entries_.size())});
      };
      if (!(radius > 0.0f)) {
        skip();
        continue;
      }
      float x = 0.0f, y = 0.0f, z = 0.0f;
      if (stored != nullptr) {
        if (const std::size_t idx = atom->GetIdx(); idx < storedAtoms) {
          x = stored[3 * idx];
          y = stored[3 * idx + 1];
          z = stored[3 * idx + 2];
        }
      } else {
        mol_.GetCoords(atom, x, y, z);  // zeros where it has none
      }
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        skip();
        continue;
      }
      const QvResidue& residue = QvAtomGetResidue(*atom);
      const NameClass& kind = ClassOf(residue.GetName());
      const unsigned degree = atom->GetExplicitDegree();
      const bool hadBonds = degree > 0;
      unsigned marks = (IsMetal(*atom, atomicNum) ? kMarkMetal : 0u) |
                       (kind.foreignExcluded ? kMarkForeignExcluded : 0u) |
                       (hadBonds ? kMarkHadBonds : 0u);
      if (kind.cysteine && QvGetPDBAtomIndex(*atom) == QvPDBAtomIndex::SG) marks |= kMarkDisulfide;
      if (hadBonds && atom->IsHydrogen() && HasSpecBond(*atom, specTag))
        marks |= kMarkBlockedHydrogen;
      entries_.push_back(AtomEntry{atom, runs_.Add(residue), uint8_t(marks), uint8_t(atomicNum),
                                   uint8_t(std::min(degree, 255u))});
      points_.push_back(EntryPoint{x, y, z, radius});
    }
  }

  // The pair test apart from the distance rule.
  bool BondableRules(const AtomEntry& a, const AtomEntry& b) const {
    if ((a.marks | b.marks) & kMarkBlockedHydrogen) return false;
    if ((a.marks & b.marks & kMarkHadBonds) && a.atom->IsConnected(b.atom)) return false;
    // One run: one model, fragment, residue and alternate location.
    if (a.run == b.run) return true;
    const QvResidue& ra = runs_[a.run];
    const QvResidue& rb = runs_[b.run];
    const bool disulfide = (a.marks & b.marks & kMarkDisulfide) != 0;
    if (ra.GetModelNumber() != rb.GetModelNumber()) return false;
    if (ra.GetFragmentNumber() != rb.GetFragmentNumber() && !disulfide) return false;
    if (QvSameResidue(ra, rb)) {
      const char altA = ra.GetAlternateLocation(), altB = rb.GetAlternateLocation();
      return !(altLocs_ && altA != altB && !IsBlank(altA) && !IsBlank(altB));
    }
    return ((a.marks | b.marks) & (kMarkMetal | kMarkForeignExcluded)) == 0;
  }

  // The pair test of entries i and j, and the bond when it passes; i is the bond's begin.
  void TryBond(uint32_t i, uint32_t j) {
    if (WithinBondLength(points_[i], points_[j])) BondIfAllowed(i, j);
  }

  void BondIfAllowed(uint32_t i, uint32_t j) {
    AtomEntry& bgn = entries_[i];
    AtomEntry& end = entries_[j];
    if (!BondableRules(bgn, end)) return;
    if (graph_ != nullptr)
      // The atoms of a graph molecule's entries are its own live atoms.
      graph_->NewOwnBond(static_cast<QvGraphAtom*>(bgn.atom), static_cast<QvGraphAtom*>(end.atom),
                         1);
    else if (mol_.NewBond(bgn.atom, end.atom, 1) == nullptr)
      return;
    bgn.degree += bgn.degree < 255;
    end.degree += end.degree < 255;
  }

  void AllPairs() {
    const auto n = uint32_t(entries_.size());
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = i + 1; j < n; ++j) TryBond(i, j);
  }

  // Each entry against those after it in ascending z (stable) while their z is at most its
  // z plus its radius plus 2.44.
  void SortedSweep() {
    std::vector<uint32_t> byZ(entries_.size());
    for (std::size_t i = 0; i < byZ.size(); ++i) byZ[i] = uint32_t(i);
    std::stable_sort(byZ.begin(), byZ.end(),
                     [&](uint32_t a, uint32_t b) { return points_[a].z < points_[b].z; });
    for (std::size_t i = 0; i < byZ.size(); ++i) {
      const EntryPoint& self = points_[byZ[i]];
      const float zLimit = self.z + self.radius + kSweepMargin;
      for (std::size_t j = i + 1; j < byZ.size() && points_[byZ[j]].z <= zLimit; ++j)
        TryBond(byZ[i], byZ[j]);
    }
  }

  // The pairs are found over columns as wide as the longest bond the molecule's elements
  // allow, which a protein's atoms fill far more sparsely than the 4.43 cells of the bond order.
  void CellSearch() {
    float largest = 0.0f;
    for (const EntryPoint& p : points_) largest = std::max(largest, p.radius);
    // The longest bond the entries' radii allow; the margin lies far above the rounding of
    // scaled coordinates.
    const double width = std::min(std::sqrt(kMaxDistance2), double(largest + largest + kTolerance));
    // Two entries bond no farther apart than their radii and the tolerance; the margin lies
    // far above the rounding of the sum in single precision.
    const auto extent = [](const EntryPoint& a) { return a.radius + 0.5f * kTolerance + 5e-4f; };
    QvGridPairs pairs;
    {
      // The grid goes before the bonds are made, which can take its memory.
      const QvCellGrid<EntryPoint> grid(std::move(points_), width + 1e-3);
      pairs = grid.FindPairs(
          [](const EntryPoint& a, const EntryPoint& b) { return WithinBondLength(a, b); }, extent,
          kOrderCellFactor, QvCellRounding::TowardZero);
    }
    pairs.ForEach([&](uint32_t earlier, uint32_t later) { BondIfAllowed(earlier, later); });
  }

  // The candidates of the pruning passes after bonding, in atom order: the entries by the
  // degrees they reached here, the atoms left out by their own.
  void FindCandidates() {
    // By element: the degree above which an atom is a candidate of either pass, so that most
    // atoms take one test whose answer is almost always no.
    static const auto above = [] {
      std::array<uint8_t, 256> table{};
      for (unsigned z = 0; z < table.size(); ++z)
        table[z] = uint8_t(IsTerminal(z) ? 1 : MaxExplicitDegree(z));
      return table;
    }();
    const auto consider = [this](QvAtomBase* atom, unsigned z, unsigned degree) {
      if (degree <= (z < above.size() ? above[z] : 1u)) return;
      if (degree > MaxExplicitDegree(z)) candidates_.overDegree.push_back(atom);
      if (IsTerminal(z)) candidates_.terminal.push_back(atom);
    };
    std::size_t s = 0;
    for (std::size_t i = 0;; ++i) {
      for (; s < skipped_.size() && skipped_[s].before == i; ++s)
        consider(skipped_[s].atom, skipped_[s].atom->GetAtomicNum(),
                 skipped_[s].atom->GetExplicitDegree());
      if (i == entries_.size()) break;
      consider(entries_[i].atom, entries_[i].atomicNum, entries_[i].degree);
    }
  }

  // QvAtomBase::IsMetal, which depends on the atomic number alone, asked once per element.
  bool IsMetal(const QvAtomBase& atom, unsigned atomicNum) {
    if (atomicNum >= metal_.size()) return atom.IsMetal();
    uint8_t& known = metal_[atomicNum];
    if (known == 0) known = atom.IsMetal() ? 2 : 1;
    return known == 2;
  }

  // What a residue name says about bonding, looked up once per name: records share one held
  // text per name, so its address is the key.
  struct NameClass {
    bool foreignExcluded, cysteine;
  };
  const NameClass& ClassOf(const std::string& name) {
    if (&name == lastName_) return lastClass_;
    auto found = nameClasses_.find(&name);
    if (found == nameClasses_.end()) {
      const unsigned code = QvGetResidueIndexByName(name.c_str());
      found = nameClasses_
                  .emplace(&name, NameClass{IsSolventResidue(code) || IsExcludedLigandResidue(name),
                                            code == QvResidueIndex::CYS})
                  .first;
    }
    lastName_ = &name;
    lastClass_ = found->second;
    return lastClass_;
  }

  QvMolBase& mol_;
  QvGraphMolState* const graph_;  // mol_'s state when it is a graph molecule
  bool altLocs_;
  const float* radii_ = RadiusTable();
  std::unordered_map<const std::string*, NameClass> nameClasses_;
  const std::string* lastName_ = nullptr;
  NameClass lastClass_{};
  std::array<uint8_t, 256> metal_{};  // by atomic number: 0 not asked yet, 1 no, 2 metal
  std::vector<AtomEntry> entries_;
  std::vector<SkippedAtom> skipped_;
  std::vector<EntryPoint> points_;  // beside entries_
  ResidueRuns runs_;
  PruneCandidates candidates_;
};

double Distance2(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b) {
  float pa[3], pb[3];
  mol.GetCoords(a, pa[0], pa[1], pa[2]);
  mol.GetCoords(b, pb[0], pb[1], pb[2]);
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double d = double(pa[k]) - double(pb[k]);
    d2 += d * d;
  }
  return d2;
}

std::vector<QvBondBase*> BondsOf(const QvAtomBase& atom) {
  std::vector<QvBondBase*> bonds;
  BondIter it(atom.GetBonds());
  for (; it->IsValid(); it->Next()) bonds.push_back(it->Target());
  return bonds;
}

// The atoms of each residue, found through the fields QvSameResidue compares apart from the
// fragment (which it may skip); members are then confirmed with QvSameResidue itself.
class ResidueIndex {
 public:
  explicit ResidueIndex(const QvMolBase& mol) {
    AtomIter atoms(mol.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      members_[KeyOf(QvAtomGetResidue(*atoms->Target()))].push_back(atoms->Target());
  }
  const std::vector<QvAtomBase*>* Candidates(const QvResidue& residue) const {
    auto found = members_.find(KeyOf(residue));
    return found == members_.end() ? nullptr : &found->second;
  }

 private:
  using Key = std::tuple<int, std::string, std::string, int, char, std::string>;
  static Key KeyOf(const QvResidue& r) {
    return Key(r.GetModelNumber(), r.GetChainID(), r.GetEntityID(), r.GetResidueNumber(),
               r.GetInsertCode(), r.GetName());
  }
  std::map<Key, std::vector<QvAtomBase*>> members_;
};

// Walking the atoms of a reaches every bond between a and b, whichever end comes first.
void BreakBetween(QvMolBase& mol, const ResidueIndex& index, const QvResidue& a,
                  const QvResidue& b, unsigned linkTag) {
  const std::vector<QvAtomBase*>* candidates = index.Candidates(a);
  if (candidates == nullptr) return;
  for (QvAtomBase* atom : *candidates) {
    if (atom->IsDeleted() || !QvSameResidue(QvAtomGetResidue(*atom), a)) continue;
    for (QvBondBase* bond : BondsOf(*atom)) {
      QvAtomBase* nbr = bond->GetNbr(atom);
      if (nbr == nullptr || !QvSameResidue(QvAtomGetResidue(*nbr), b)) continue;
      if (HasFlag(*atom, linkTag) && HasFlag(*nbr, linkTag)) continue;
      mol.DeleteBond(bond);
    }
  }
}

// Insert codes compared as characters; blank means any white-space character here.
bool AdjacentResidues(const QvResidue& r, const QvResidue& g) {
  const char ri = r.GetInsertCode(), gi = g.GetInsertCode();
  const bool rBlank = std::isspace(static_cast<unsigned char>(ri)) != 0;
  const bool gBlank = std::isspace(static_cast<unsigned char>(gi)) != 0;
  const int64_t rn = r.GetResidueNumber(), gn = g.GetResidueNumber();
  if (rBlank && gBlank) return rn - gn == 1 || gn - rn == 1;
  if (!rBlank && !gBlank) return rn == gn && (ri - gi == 1 || gi - ri == 1);
  if (!rBlank) return gn == rn + 1 || (rn == gn && ri == 'A');
  return rn == gn + 1 || (rn == gn && gi == 'A');
}

unsigned CountDistinctNeighbourNames(const QvAtomBase& atom) {
  std::set<std::string> names;
  AtomIter nbrs(atom.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) names.insert(nbrs->Target()->GetName());
  return unsigned(names.size());
}

void AddOnce(std::vector<QvResidue>& list, const QvResidue& residue) {
  for (const QvResidue& known : list)
    if (QvSameResidue(known, residue)) return;
  list.push_back(residue);
}

void LimitExplicitDegree(QvMolBase& mol, const std::vector<QvAtomBase*>& candidates) {
  const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  std::unique_ptr<ResidueIndex> index;  // built on the first atom that needs it
  for (QvAtomBase* atom : candidates) {
    const unsigned maxDegree = QvMaxExplicitDegree(atom->GetAtomicNum());
    if (atom->GetExplicitDegree() <= maxDegree) continue;
    const QvResidue residue = QvAtomGetResidue(*atom);
    std::vector<QvResidue> others, adjacent;
    AtomIter nbrs(atom->GetAtoms());
    for (; nbrs->IsValid(); nbrs->Next()) {
      const QvResidue& nbrResidue = QvAtomGetResidue(*nbrs->Target());
      if (QvSameResidue(residue, nbrResidue)) continue;
      const bool near = QvSameChain(residue, nbrResidue) && AdjacentResidues(residue, nbrResidue);
      // A residue already collected in either list is not collected again.
      bool known = false;
      for (const std::vector<QvResidue>* list : {&others, &adjacent})
        for (const QvResidue& r : *list) known = known || QvSameResidue(r, nbrResidue);
      if (!known) AddOnce(near ? adjacent : others, nbrResidue);
    }
    nbrs.reset();
    if (others.empty() && adjacent.empty()) continue;
    if (!index) index = std::make_unique<ResidueIndex>(mol);
    for (const QvResidue& other : others) {
      if (DebugOn())
        QvErrorHandler::Debug(
            "Breaking the bond(s) between %s and %s: maximum explicit degree exceeded for %s",
            ResidueText(residue).c_str(), ResidueText(other).c_str(), atom->GetName());
      BreakBetween(mol, *index, residue, other, linkTag);
    }
    if (CountDistinctNeighbourNames(*atom) <= maxDegree) continue;
    for (const QvResidue& near : adjacent) {
      if (DebugOn())
        QvErrorHandler::Debug(
            "Breaking the bond(s) between adjacent residues, %s and %s: maximum explicit "
            "degree exceeded for %s",
            ResidueText(residue).c_str(), ResidueText(near).c_str(), atom->GetName());
      BreakBetween(mol, *index, residue, near, linkTag);
    }
  }
}

void PruneTerminalAtomBonds(QvMolBase& mol, const std::vector<QvAtomBase*>& candidates) {
  for (QvAtomBase* atom : candidates) {
    const unsigned atomicNum = atom->GetAtomicNum();
    const bool single = atomicNum == 1 || atomicNum == 9;
    const bool halogen = atomicNum == 17 || atomicNum == 35 || atomicNum == 53;
    if ((!single && !halogen) || atom->GetExplicitDegree() <= 1) continue;
    const std::vector<QvBondBase*> bonds = BondsOf(*atom);
    if (single) {
      QvBondBase* kept = bonds.front();
      for (std::size_t i = 1; i < bonds.size(); ++i) {
        QvBondBase* bond = bonds[i];
        const QvAtomBase* keptNbr = kept->GetNbr(atom);
        const QvAtomBase* nbr = bond->GetNbr(atom);
        bool replace;
        if (keptNbr->IsHydrogen() != nbr->IsHydrogen()) replace = keptNbr->IsHydrogen();
        else replace = Distance2(mol, atom, nbr) < Distance2(mol, atom, keptNbr);
        if (replace) {
          mol.DeleteBond(kept);
          kept = bond;
        } else {
          mol.DeleteBond(bond);
        }
      }
    } else {
      double nearest = HUGE_VAL;
      for (QvBondBase* bond : bonds)
        nearest = std::min(nearest, Distance2(mol, atom, bond->GetNbr(atom)));
      for (QvBondBase* bond : bonds)
        if (Distance2(mol, atom, bond->GetNbr(atom)) > kHalogenRatio * nearest)
          mol.DeleteBond(bond);
    }
  }
}

bool HasNbrBondedTo(const QvAtomBase& a, unsigned nbrAtomicNum, const QvAtomBase* b) {
  AtomIter nbrs(a.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvAtomBase* nbr = nbrs->Target();
    if (nbr != b && nbr->GetAtomicNum() == nbrAtomicNum && nbr->IsConnected(b)) return true;
  }
  return false;
}

void PruneIronSulfurBonds(QvMolBase& mol) {
  std::vector<QvBondBase*> candidates;
  {
    BondIter bonds(mol.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      QvBondBase* bond = bonds->Target();
      const unsigned a = bond->GetBgn()->GetAtomicNum(), b = bond->GetEnd()->GetAtomicNum();
      if ((a == 16 || a == 26) && (b == 16 || b == 26)) candidates.push_back(bond);
    }
  }
  for (QvBondBase* bond : candidates) {
    if (mol.IsDeleted(bond)) continue;
    QvAtomBase* a = bond->GetBgn();
    QvAtomBase* b = bond->GetEnd();
    const unsigned za = a->GetAtomicNum(), zb = b->GetAtomicNum();
    bool drop;
    if (za == 16 && zb == 16) {
      drop = HasNbrBondedTo(*a, 26, b);
    } else if (za == 26 && zb == 26) {
      drop = HasNbrBondedTo(*a, 16, b);
    } else {
      const QvAtomBase* sulfur = za == 16 ? a : b;
      drop = sulfur->GetExplicitDegree() > 3 && QvGetDistance2(mol, a, b) > kIronSulfur2;
    }
    if (drop) mol.DeleteBond(bond);
  }
}

}  // namespace

unsigned QvMaxExplicitDegree(unsigned atomicNum) { return MaxExplicitDegree(atomicNum); }

void QvDetermineConnectivity(QvMolBase& mol, bool altLocs) {
  if (mol.NumAtoms() == 0) return;
  if (mol.GetDimension() != 3) {
    QvErrorHandler::Warning("%s requires 3D coordinates!", "QvDetermineConnectivity()");
    return;
  }
  ConnectivityBuilder builder(mol, altLocs);
  builder.Build();
  const PruneCandidates& candidates = builder.Candidates();
  LimitExplicitDegree(mol, candidates.overDegree);
  PruneTerminalAtomBonds(mol, candidates.terminal);
  if (candidates.iron) PruneIronSulfurBonds(mol);
}

bool QvFormLinkBond(QvAtomBase* p, QvAtomBase* q, QvMolBase& mol) {
  if (p == nullptr || q == nullptr) return true;
  const QvResidue residueP = QvAtomGetResidue(*p);
  const QvResidue residueQ = QvAtomGetResidue(*q);
  // The residue texts only go into debug messages.
  const bool debug = DebugOn();
  const std::string textP = debug ? ResidueText(residueP) : std::string();
  const std::string textQ = debug ? ResidueText(residueQ) : std::string();
  if (p->IsMetal() || q->IsMetal()) {
    QvErrorHandler::Debug("Skipping metal atom LINK record bond between %s in %s and %s in %s",
                          p->GetName(), textP.c_str(), q->GetName(), textQ.c_str());
    return true;
  }
  if (QvIsAminoAcid(residueP) && QvIsAminoAcid(residueQ) &&
      !(QvGetResidueIndex(residueP) == QvResidueIndex::CYS &&
        QvGetResidueIndex(residueQ) == QvResidueIndex::CYS)) {
    QvErrorHandler::Debug(
        "Incorrect LINK record bond between two standard amino acids between %s in %s and %s "
        "in %s, skipped.",
        p->GetName(), textP.c_str(), q->GetName(), textQ.c_str());
    return true;
  }
  const double d = QvGetDistance(mol, p, q);
  const double radii = QvGetCovalentRadius(p->GetAtomicNum()) + QvGetCovalentRadius(q->GetAtomicNum());
  const double lo = 0.5 * radii, hi = 1.5 * radii;
  if (!(d > lo) || !(d < hi)) {
    if (debug)
      QvErrorHandler::Debug(
          "Incorrect LINK record bond skipped between %s in %s and %s in %s. The distance is %f, "
          "should be between %f and %f",
          p->GetName(), textP.c_str(), q->GetName(), textQ.c_str(), d, lo, hi);
    return false;
  }
  static const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  p->SetData<bool>(linkTag, true);
  q->SetData<bool>(linkTag, true);
  if (mol.GetBond(p, q) != nullptr) {
    if (debug)
      QvErrorHandler::Debug("Link record bond between %s in %s and %s in %s already exists, skipping",
                            p->GetName(), textP.c_str(), q->GetName(), textQ.c_str());
    return true;
  }
  if (QvBondBase* bond = mol.NewBond(p, q, 1)) bond->SetData<bool>(linkTag, true);
  if (debug)
    QvErrorHandler::Debug("Forming LINK record bond between %s in %s and %s in %s with a distance of %f",
                          p->GetName(), textP.c_str(), q->GetName(), textQ.c_str(), d);
  return true;
}

void QvBreakResidueBonds(QvMolBase& mol, const QvResidue& a, const QvResidue& b) {
  const QvResidue first = a, second = b;  // the records may belong to atoms of mol
  const unsigned linkTag = QvSystem::QvGetTag(QvLinkBondFlagName);
  std::vector<QvBondBase*> doomed;
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    QvBondBase* bond = bonds->Target();
    const QvAtomBase* bgn = bond->GetBgn();
    const QvAtomBase* end = bond->GetEnd();
    const QvResidue& rb = QvAtomGetResidue(*bgn);
    const QvResidue& re = QvAtomGetResidue(*end);
    const bool between = (QvSameResidue(rb, first) && QvSameResidue(re, second)) ||
                         (QvSameResidue(rb, second) && QvSameResidue(re, first));
    if (between && !(HasFlag(*bgn, linkTag) && HasFlag(*end, linkTag))) doomed.push_back(bond);
  }
  bonds.reset();
  for (QvBondBase* bond : doomed) mol.DeleteBond(bond);
}

void QvClearMMCIFBondFlags(QvMolBase& mol) {
  const unsigned specTag = QvSystem::QvGetTag(QvMMCIFSpecBondFlagName);
  BondIter bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) bonds->Target()->DeleteData(specTag);
}

}  // namespace QvChem
