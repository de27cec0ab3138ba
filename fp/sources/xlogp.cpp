#include "fp/sources/xlogp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/atom_queries.h"
#include "chem/perception/hybridization.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"
#include "fp/descriptors/compact_graph.h"

namespace QvFP {

namespace {

constexpr unsigned kTypeBits = 100;

enum Pattern : unsigned {
  kAminoAcidN,
  kBetaAminoAcidN,
  kAminoAcidO,
  kBetaAminoAcidO,
  kHydrogenBond,
  kGeminalHalides,
  kGeminalFluorides,
  kPicolinicAcid,
  kHydroxamicAcid,
  kSp3Oxygens,
  kAromaticNitrogens,
  kPatternCount,
};

constexpr const char* kPatternSmarts[kPatternCount] = {
    "[N;!$(NC=O)]-C-C(=O)[OX1,OH1,$(NCC(=O)[OX1,OH1,$(NCC(=O)[OX1,OH1,$(NCC(=O)[OX1,OH1])])])]",
    "[N;!$(NC=O)]-CCC(=O)[OX1,OH1]",
    "[OD1]C(=O)-C-[N&!$(NC=O),$(NC(=O)C[N&!$(NC=O),$(NC(=O)C[N&!$(NC=O),$(NC(=O)C[N&!$(NC=O)])])])]",
    "[OD1]C(=O)-C-C-[N;!$(NC=O)]",
    "[!#6;X3H2,X3H1,X2H1]~*~*~*~[#8^2,#8^3H1,nD2X2,F]",
    "[#17,#35,#53]-*-[#17,#35,#53]",
    "[#9]-*-[#9,#17,#35,#53]",
    "[$(cn),$(ccn)]C(=O)[OX1,OH1]",
    "O=CNO",
    "[O^3]~*~*~[O^3]",
    "n~*~*~n",
};

constexpr const char* kCorrectionNames[10] = {
    "hydrophobic",       "amino acid",      "beta amino acid",
    "intramolecular hydrogen bond", "geminal halides", "geminal flourides",
    "picolinic acid",    "hydroxamic acid", "1,4 sp3 oxygens",
    "1,4 aromatic nitrogens",
};
// The parameter entry of each correction's coefficient.
constexpr unsigned kCorrectionEntries[10] = {84, 85, 85, 86, 87, 88, 89, 90, 91, 92};

// Compiled once per process: a search keeps its matching state per call, so one compiled
// set serves every thread.
const std::array<std::unique_ptr<QvChem::QvSubSearch>, kPatternCount>& CorrectionPatterns() {
  static const auto patterns = [] {
    std::array<std::unique_ptr<QvChem::QvSubSearch>, kPatternCount> searches;
    for (unsigned i = 0; i < kPatternCount; ++i) {
      searches[i] = std::make_unique<QvChem::QvSubSearch>(kPatternSmarts[i]);
      // Targets hold implicit or explicit hydrogens as the caller made them; the matcher's
      // advice about that is not for descriptor users.
      searches[i]->SetWarnHydrogens(false);
    }
    return searches;
  }();
  return patterns;
}

struct TypeSets {
  QvSystem::QvBitVector hydrophobic{kTypeBits};
  QvSystem::QvBitVector disqualifying{88};
};

const TypeSets& xlogp_hydrophobic_type_sets() {
  static const TypeSets sets = [] {
    TypeSets s;
    for (unsigned type : {1, 4, 5, 12, 13, 17, 23, 24, 26, 27, 30, 31, 34, 35, 40, 41, 43})
      s.hydrophobic.SetBitOn(type);
    for (unsigned type = 0; type < 88; ++type)
      if (type == 0 || (type > 37 && type != 76)) s.disqualifying.SetBitOn(type);
    return s;
  }();
  return sets;
}

// The target atoms of one match, by pattern atom number.
using MatchAtoms = std::array<const QvChem::QvAtomBase*, 8>;

// Calls visit(atoms) for every unique match; true when there was at least one.
template <class Visit>
bool ForEachMatch(Pattern pattern, const QvChem::QvMolBase& mol, Visit&& visit) {
  const QvChem::QvSubSearch& search = *CorrectionPatterns()[pattern];
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search.Match(mol, true));
  bool any = false;
  for (; matches && matches->IsValid(); matches->Next()) {
    MatchAtoms atoms{};
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>> pairs(
        matches->Target()->GetAtoms());
    for (; pairs && pairs->IsValid(); pairs->Next()) {
      const QvChem::QvMatchPair<QvChem::QvAtomBase>& pair = *pairs->Target();
      if (!pair.pattern || !pair.target) continue;
      const unsigned k = pair.pattern->GetIdx();
      if (k < atoms.size()) atoms[k] = pair.target;
    }
    any = true;
    visit(atoms);
  }
  return any;
}

bool HasAll(const MatchAtoms& atoms, std::initializer_list<unsigned> positions) {
  for (unsigned k : positions)
    if (!atoms[k]) return false;
  return true;
}

bool AreBonded(const QvChem::QvAtomBase& a, const QvChem::QvAtomBase& b) {
  return a.GetBond(&b) != nullptr;
}

// b is a or one of its neighbours' neighbours, or a neighbour of a.
bool WithinTwoBonds(const QvChem::QvAtomBase& a, const QvChem::QvAtomBase& b) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> nbrs(a.GetAtoms());
  for (; nbrs->IsValid(); nbrs->Next()) {
    const QvChem::QvAtomBase* nbr = nbrs->Target();
    if (nbr == &b || AreBonded(*nbr, b)) return true;
  }
  return false;
}

// The molecule read into flat arrays once per call, kept per thread within kQvKeptScratchBytes.
CompactGraph& ThreadGraph(const QvChem::QvMolBase& mol) {
  thread_local CompactGraph graph;
  graph.Assign(mol);
  return graph;
}

unsigned ApplyCorrections(const CompactGraph& graph, const QvChem::QvMolBase& mol,
                          float* per_atom, float& total, const XLogPParameters& parameters,
                          QvSystem::QvBitVector& typesPresent) {
  unsigned mask = 0;
  const auto coefficient = [&](unsigned bit) { return parameters[kCorrectionEntries[bit]]; };
  const auto addHalf = [&](const QvChem::QvAtomBase* atom, float c) {
    per_atom[atom->GetIdx()] += 0.5f * c;
  };

  // 1. Hydrophobic carbons, only when every typed atom has a type from 1 to 37 or 76.
  const TypeSets& sets = xlogp_hydrophobic_type_sets();
  typesPresent &= sets.disqualifying;
  if (typesPresent.CountBits() == 0) {
    const float c = coefficient(0);
    unsigned count = 0;
    for (std::uint32_t i = 0; i < graph.NumAtoms(); ++i) {
      const CompactAtom& atom = graph.Atom(i);
      if (atom.atomic_num <= 1) continue;
      bool typed = true;
      const unsigned type = xlogp_atom_type(graph, i, mol.GetTitle(), typed);
      if (typed && sets.hydrophobic.IsBitOn(type)) {
        per_atom[atom.index] += c;
        ++count;
      }
    }
    total += static_cast<float>(count) * c;
    mask |= 1u << 0;
  }

  // 2. Amino acids: half to each nitrogen and each carboxyl oxygen, the coefficient per
  // nitrogen match.
  {
    const float c = coefficient(1);
    unsigned count = 0;
    const bool matched = ForEachMatch(kAminoAcidN, mol, [&](const MatchAtoms& m) {
      if (!m[0]) return;
      addHalf(m[0], c);
      ++count;
    });
    if (matched) {
      ForEachMatch(kAminoAcidO, mol, [&](const MatchAtoms& m) {
        if (m[0]) addHalf(m[0], c);
      });
      total += static_cast<float>(count) * c;
      mask |= 1u << 1;
    }
  }

  // 3. Beta amino acids: the coefficient once.
  {
    const float c = coefficient(2);
    const bool matched = ForEachMatch(kBetaAminoAcidN, mol, [&](const MatchAtoms& m) {
      if (m[0]) addHalf(m[0], c);
    });
    if (matched) {
      ForEachMatch(kBetaAminoAcidO, mol, [&](const MatchAtoms& m) {
        if (m[0]) addHalf(m[0], c);
      });
      total += c;
      mask |= 1u << 2;
    }
  }

  // 4. Intramolecular hydrogen bonds, one per donor and per acceptor, none across a ring.
  {
    const float c = coefficient(3);
    std::vector<std::pair<const QvChem::QvAtomBase*, const QvChem::QvAtomBase*>> pairs;
    ForEachMatch(kHydrogenBond, mol, [&](const MatchAtoms& m) {
      if (!HasAll(m, {0, 1, 2, 3, 4})) return;
      for (const auto& pair : pairs)
        if (pair.first == m[0] || pair.second == m[4]) return;
      if (lie_on_common_small_ring(*m[1], *m[2], *m[3])) return;
      pairs.emplace_back(m[0], m[4]);
      addHalf(m[0], c);
      addHalf(m[4], c);
      total += c;
      mask |= 1u << 3;
    });
  }

  // 5 and 6. Geminal halides and fluorides, once per unordered pair of halogens.
  for (const auto& [pattern, bit] : {std::pair{kGeminalHalides, 4u}, std::pair{kGeminalFluorides, 5u}}) {
    const float c = coefficient(bit);
    std::vector<std::pair<const QvChem::QvAtomBase*, const QvChem::QvAtomBase*>> pairs;
    ForEachMatch(pattern, mol, [&](const MatchAtoms& m) {
      if (!HasAll(m, {0, 2})) return;
      const QvChem::QvAtomBase* x = m[0];
      const QvChem::QvAtomBase* y = m[2];
      for (const auto& pair : pairs)
        if ((pair.first == x && pair.second == y) || (pair.first == y && pair.second == x)) return;
      pairs.emplace_back(x, y);
      addHalf(x, c);
      addHalf(y, c);
      total += c;
      mask |= 1u << bit;
    });
  }

  // 7. Picolinic acids: half to the carbonyl oxygen and the hydroxyl oxygen.
  {
    const float c = coefficient(6);
    if (ForEachMatch(kPicolinicAcid, mol, [&](const MatchAtoms& m) {
          if (!HasAll(m, {2, 3})) return;
          addHalf(m[2], c);
          addHalf(m[3], c);
          total += c;
        }))
      mask |= 1u << 6;
  }

  // 8. Hydroxamic acids: a third to each of O, N and O.
  {
    const float c = coefficient(7);
    const float third = c * 0.33333334f;
    if (ForEachMatch(kHydroxamicAcid, mol, [&](const MatchAtoms& m) {
          if (!HasAll(m, {0, 2, 3})) return;
          per_atom[m[0]->GetIdx()] += third;
          per_atom[m[2]->GetIdx()] += third;
          per_atom[m[3]->GetIdx()] += third;
          total += c;
        }))
      mask |= 1u << 7;
  }

  // 9. sp3 oxygens 1,4 apart.
  {
    const float c = coefficient(8);
    if (ForEachMatch(kSp3Oxygens, mol, [&](const MatchAtoms& m) {
          if (!HasAll(m, {0, 3})) return;
          addHalf(m[0], c);
          addHalf(m[3], c);
          total += c;
        }))
      mask |= 1u << 8;
  }

  // 10. Aromatic nitrogens 1,4 apart along a path, not closer through the ring.
  {
    const float c = coefficient(9);
    ForEachMatch(kAromaticNitrogens, mol, [&](const MatchAtoms& m) {
      if (!HasAll(m, {0, 3})) return;
      if (WithinTwoBonds(*m[0], *m[3])) return;
      addHalf(m[0], c);
      addHalf(m[3], c);
      total += c;
      mask |= 1u << 9;
    });
  }
  return mask;
}

// Atom types and their sum; false when some heavy atom has no type.
bool SumContributions(const CompactGraph& graph, const QvChem::QvMolBase& mol, float* per_atom,
                      float& total, const XLogPParameters& parameters,
                      QvSystem::QvBitVector& typesPresent) {
  const bool debug = QvSystem::QvErrorHandler::GetLevel() <= QvSystem::QvErrorLevel::Debug;
  const char* title = mol.GetTitle() ? mol.GetTitle() : "";
  total = parameters[kXLogPConstantEntry];
  bool allTyped = true;
  for (std::uint32_t i = 0; i < graph.NumAtoms(); ++i) {
    const CompactAtom& atom = graph.Atom(i);
    if (atom.atomic_num == 1) continue;
    bool typed = true;
    const unsigned type = xlogp_atom_type(graph, i, title, typed);
    if (!typed) {
      // The title is data: an argument, never the format.
      QvSystem::QvErrorHandler::Warning("Unparameterized type for atom %u of molecule %s",
                                        atom.index, title);
      allTyped = false;
      continue;
    }
    typesPresent.SetBitOn(type);
    per_atom[atom.index] = parameters[type];
    total += parameters[type];
    if (debug) report_xlogp_atom_type(*atom.atom, parameters, type);
  }
  return allTyped;
}

}  // namespace

bool lie_on_common_small_ring(const QvChem::QvAtomBase& a1, const QvChem::QvAtomBase& a2,
                              const QvChem::QvAtomBase& a3) {
  if (!a1.IsInRing() || !a2.IsInRing() || !a3.IsInRing()) return false;
  using Iter = QvSystem::QvOwnedIter<QvChem::QvAtomBase>;
  for (Iter i1(a1.GetAtoms()); i1->IsValid(); i1->Next()) {
    const QvChem::QvAtomBase* p1 = i1->Target();
    if (!p1->IsInRing() || p1 == &a2) continue;
    if (p1 == &a3) return true;
    for (Iter i2(p1->GetAtoms()); i2->IsValid(); i2->Next()) {
      const QvChem::QvAtomBase* p2 = i2->Target();
      if (!p2->IsInRing() || p2 == &a1 || p2 == &a2) continue;
      if (p2 == &a3) return true;
      for (Iter i3(p2->GetAtoms()); i3->IsValid(); i3->Next()) {
        const QvChem::QvAtomBase* p3 = i3->Target();
        if (p3 == &a3) return true;
        if (!p3->IsInRing() || p3 == p1 || p3 == &a1 || p3 == &a2) continue;
        for (Iter i4(p3->GetAtoms()); i4->IsValid(); i4->Next()) {
          const QvChem::QvAtomBase* p4 = i4->Target();
          if (p4 == &a3) return true;
          if (!p4->IsInRing() || p4 == p2 || p4 == p1 || p4 == &a1 || p4 == &a2) continue;
          for (Iter i5(p4->GetAtoms()); i5->IsValid(); i5->Next())
            if (i5->Target() == &a3) return true;
        }
      }
    }
  }
  return false;
}

unsigned apply_xlogp_corrections(const QvChem::QvMolBase& mol, float* per_atom, float& total,
                                 const XLogPParameters& parameters,
                                 QvSystem::QvBitVector& types_present) {
  CompactGraph& graph = ThreadGraph(mol);
  const QvSystem::QvScratchScope trim(graph);
  return ApplyCorrections(graph, mol, per_atom, total, parameters, types_present);
}

bool compute_xlogp_contributions(const QvChem::QvMolBase& mol, float& total, float* per_atom,
                                 const XLogPParameters& parameters) {
  const unsigned maxIdx = mol.GetMaxAtomIdx();
  thread_local std::vector<float> scratch;
  const QvSystem::QvScratchScope trimScratch(scratch);
  if (!per_atom) {
    scratch.assign(maxIdx, 0.0f);
    per_atom = scratch.data();
  } else {
    std::fill(per_atom, per_atom + maxIdx, 0.0f);
  }
  QvSystem::QvBitVector typesPresent(kTypeBits);
  CompactGraph& graph = ThreadGraph(mol);
  const QvSystem::QvScratchScope trim(graph);
  if (!SumContributions(graph, mol, per_atom, total, parameters, typesPresent)) return false;
  const unsigned mask = ApplyCorrections(graph, mol, per_atom, total, parameters, typesPresent);
  if (QvSystem::QvErrorHandler::GetLevel() <= QvSystem::QvErrorLevel::Debug) {
    for (unsigned bit = 0; bit < 10; ++bit)
      if (mask & (1u << bit))
        QvSystem::QvErrorHandler::Debug("%s %.3f", kCorrectionNames[bit],
                                        static_cast<double>(parameters[kCorrectionEntries[bit]]));
  }
  return true;
}

bool QvComputeXLogPWithParameters(const QvChem::QvMolBase& mol, float& total, float* per_atom,
                                  const XLogPParameters& parameters) {
  if (mol.HasPerceived(QvChem::QvPerceived::Aromaticity) &&
      QvChem::QvGetAromaticityModel(mol) == 2 &&
      mol.HasPerceived(QvChem::QvPerceived::Hybridization))
    return compute_xlogp_contributions(mol, total, per_atom, parameters);

  QvChem::QvGraphMol copy(1);
  std::vector<QvChem::QvAtomBase*> atomMap(per_atom ? mol.GetMaxAtomIdx() : 0, nullptr);
  QvChem::QvCopyMolWithMaps(copy.Get(), mol, per_atom ? atomMap.data() : nullptr, nullptr);
  QvChem::QvAssignAromaticFlags(copy.Get(), 2, true, 0, false);
  QvChem::QvPerceiveHybridization(copy.Get());
  if (!per_atom) return compute_xlogp_contributions(copy.Get(), total, nullptr, parameters);

  std::vector<float> copyValues(copy->GetMaxAtomIdx(), 0.0f);
  if (!compute_xlogp_contributions(copy.Get(), total, copyValues.data(), parameters)) return false;
  for (unsigned idx = 0; idx < atomMap.size(); ++idx)
    if (atomMap[idx]) per_atom[idx] = copyValues[atomMap[idx]->GetIdx()];
  return true;
}

bool QvComputeXLogP(const QvChem::QvMolBase& mol, float& total, float* per_atom) {
  return QvComputeXLogPWithParameters(mol, total, per_atom, default_xlogp_parameters());
}

}  // namespace QvFP
