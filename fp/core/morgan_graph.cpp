#include "fp/core/morgan_graph.h"

#include <algorithm>
#include <memory>     // owning the heap iterators
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "chem/model/element_data.h"
#include "chem/model/mol_base.h"
#include "chem/model/mol_handles.h"  // the private copy the feature search prepares
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "fp/core/element_weights.h"
#include "fp/core/hash_combine.h"
#include "fp/core/stereo_codes.h"

namespace QvFP {

namespace {

// The items with their indices, ascending by index. Molecules usually yield them in that
// order already, so the sort is skipped then.
template <class T>
std::vector<std::pair<unsigned, const T*>> InIndexOrder(QvSystem::QvIterBase<T>* iterator,
                                                        unsigned expected) {
  std::unique_ptr<QvSystem::QvIterBase<T>> owned(iterator);
  std::vector<std::pair<unsigned, const T*>> items;
  items.reserve(expected);
  for (; owned && owned->IsValid(); owned->Next()) {
    const T* item = owned->Target();
    items.emplace_back(item->GetIdx(), item);
  }
  const auto byIndex = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(items.begin(), items.end(), byIndex))
    std::sort(items.begin(), items.end(), byIndex);
  return items;
}

bool IsHeavyHalogen(const QvChem::QvAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  return (z == 17 || z == 35 || z == 53) && atom.GetFormalCharge() == 0;
}

bool IsBareTerminalOxygen(const QvChem::QvAtomBase& atom) {
  return atom.GetAtomicNum() == 8 && atom.GetFormalCharge() == 0 && atom.GetTotalHCount() == 0 &&
         atom.GetExplicitDegree() == 1;
}

// Cl, Br or I double-bonded to a bare oxygen is read as the charge-separated X+-O- form, so
// both ways of writing an oxyhalogen give the same environments.
bool IsHalogenOxide(const QvChem::QvBondBase& bond, const QvChem::QvAtomBase& begin,
                    const QvChem::QvAtomBase& end) {
  if (bond.GetOrder() != 2 || bond.IsAromatic()) return false;
  return (IsHeavyHalogen(begin) && IsBareTerminalOxygen(end)) ||
         (IsHeavyHalogen(end) && IsBareTerminalOxygen(begin));
}

std::int32_t BondInvariant(const QvChem::QvMolBase& mol, const QvChem::QvBondBase& bond,
                           bool halogen_oxide, bool read_stereo, const MorganOptions& options) {
  if (!options.use_bond_types || halogen_oxide) return 1;
  const unsigned order = bond.GetOrder();
  const bool aromatic = bond.IsAromatic();
  if (read_stereo && order == 2 && !aromatic && bond.HasStereoSpecified(QvChem::QvBondStereo::CisTrans)) {
    const unsigned stereo = morgan_bond_stereo_code(cip_bond_stereo_code(mol, bond));
    if (stereo != 0) return static_cast<std::int32_t>(120 + stereo);
  }
  if (aromatic) return 12;
  return static_cast<std::int32_t>(order);
}

// The isotope's mass less the element's weight, truncated. The weight is the three-decimal
// one the compatible identifiers are defined over. The mass number stands in for an isotope
// missing from the table, so a heavy label never reads lighter than the element; dummy atoms
// have no mass at all.
std::int32_t MassDelta(const QvChem::QvAtomBase& atom) {
  const unsigned isotope = atom.GetIsotope();
  if (isotope == 0) return 0;
  const unsigned z = atom.GetAtomicNum();
  double mass = QvChem::QvGetIsotopicWeight(z, isotope);
  if (z != 0 && !QvChem::QvIsKnownIsotope(z, isotope)) mass = isotope;
  return static_cast<std::int32_t>(mass - compatible_atomic_weight(z));
}

// Compiling the six patterns costs far more than searching a molecule with them, so each
// thread compiles them once and keeps them: a search object is constant once compiled, and no
// thread ever shares its copies.
const std::vector<std::unique_ptr<QvChem::QvSubSearch>>& FeatureSearches() {
  thread_local std::vector<std::unique_ptr<QvChem::QvSubSearch>> searches;
  if (searches.empty()) {
    std::vector<std::unique_ptr<QvChem::QvSubSearch>> compiled;
    for (const MorganFeaturePattern& pattern : kMorganFeatureSmarts) {
      auto search = std::make_unique<QvChem::QvSubSearch>(pattern.smarts);
      if (!search->IsValid())
        throw std::runtime_error(std::string("Invalid QvFP feature SMARTS: ") + pattern.smarts);
      // Every matching atom must get its feature, however large the molecule.
      search->SetMaxMatches(0);
      compiled.push_back(std::move(search));
    }
    searches = std::move(compiled);
  }
  return searches;
}

}  // namespace

MorganGraph build_morgan_graph(const QvChem::QvMolBase& mol, const MorganOptions& options) {
  MorganGraph graph;
  graph.atoms.reserve(mol.NumAtoms());
  graph.bonds.reserve(mol.NumBonds());
  graph.index_map.assign(mol.GetMaxAtomIdx(), kNoMorganPosition);

  // CIP perception needs aromaticity; without it every code would be "undefined", with one
  // warning per atom and bond. One warning for the whole molecule says the same. Atoms and
  // bonds without stored stereo have no code either way, so CIP ranking (and its warnings
  // about unusual elements) is spent only on the others.
  bool readStereo = options.use_chirality;
  if (readStereo && !mol.HasPerceived(QvChem::QvPerceived::Aromaticity)) {
    QvSystem::QvErrorHandler::Warning("The aromaticity of the molecule needs to be perceived first.");
    readStereo = false;
  }

  for (const auto& [index, atom] : InIndexOrder(mol.GetAtoms(), mol.NumAtoms())) {
    if (index >= graph.index_map.size())
      throw std::runtime_error("Trelvan atom index exceeds molecule atom storage.");
    const auto position = static_cast<std::uint32_t>(graph.atoms.size());
    graph.index_map[index] = position;
    MorganGraphAtom& record = graph.atoms.emplace_back();
    record.atom = atom;
    record.index = index;
    record.position = position;
    record.chirality_code = readStereo && atom->HasStereoSpecified(QvChem::QvAtomStereo::Tetra)
                                ? cip_atom_stereo_code(mol, *atom)
                                : 0;
    record.bonds.reserve(atom->GetDegree());
  }

  const auto positionOf = [&graph](unsigned index) {
    if (index >= graph.index_map.size() || graph.index_map[index] == kNoMorganPosition)
      throw std::runtime_error("Trelvan bond references an atom outside molecule storage.");
    return graph.index_map[index];
  };
  for (const auto& [bondIndex, bond] : InIndexOrder(mol.GetBonds(), mol.NumBonds())) {
    const std::uint32_t begin = positionOf(bond->GetBgnIdx());
    const std::uint32_t end = positionOf(bond->GetEndIdx());
    MorganGraphAtom& beginAtom = graph.atoms[begin];
    MorganGraphAtom& endAtom = graph.atoms[end];
    const bool halogenOxide = IsHalogenOxide(*bond, *beginAtom.atom, *endAtom.atom);
    if (halogenOxide) {
      const bool beginIsHalogen = beginAtom.atom->GetAtomicNum() != 8;
      (beginIsHalogen ? beginAtom : endAtom).charge_adjust += 1;
      (beginIsHalogen ? endAtom : beginAtom).charge_adjust -= 1;
    }
    const auto position = static_cast<std::uint32_t>(graph.bonds.size());
    beginAtom.bonds.push_back(position);
    endAtom.bonds.push_back(position);
    MorganGraphBond& record = graph.bonds.emplace_back();
    record.index = bondIndex;
    record.begin = begin;
    record.end = end;
    record.invariant = BondInvariant(mol, *bond, halogenOxide, readStereo, options);
  }
  assign_morgan_bond_bits(graph);
  return graph;
}

void assign_morgan_bond_bits(MorganGraph& graph) {
  const auto bondCount = static_cast<std::uint32_t>(graph.bonds.size());
  std::vector<std::uint32_t> primary(graph.atoms.size(), kNoMorganPosition);
  for (std::uint32_t b = 0; b < bondCount; ++b) {
    const MorganGraphBond& bond = graph.bonds[b];
    const std::uint32_t lo = std::min(bond.begin, bond.end);
    const std::uint32_t hi = std::max(bond.begin, bond.end);
    std::uint32_t& chosen = primary[hi];
    if (chosen == kNoMorganPosition ||
        lo > std::min(graph.bonds[chosen].begin, graph.bonds[chosen].end))
      chosen = b;
  }
  // Sorted by (not primary, hi, lo, bond position).
  std::vector<std::tuple<bool, std::uint32_t, std::uint32_t, std::uint32_t>> keys;
  keys.reserve(bondCount);
  for (std::uint32_t b = 0; b < bondCount; ++b) {
    const MorganGraphBond& bond = graph.bonds[b];
    const std::uint32_t lo = std::min(bond.begin, bond.end);
    const std::uint32_t hi = std::max(bond.begin, bond.end);
    keys.emplace_back(primary[hi] != b, hi, lo, b);
  }
  std::sort(keys.begin(), keys.end());
  for (std::uint32_t rank = 0; rank < bondCount; ++rank)
    graph.bonds[std::get<3>(keys[rank])].bit = rank;
}

std::uint32_t morgan_atom_invariant(const MorganGraphAtom& record, const MorganOptions& options) {
  const QvChem::QvAtomBase& atom = *record.atom;
  std::uint32_t invariant = hash_combine(0, atom.GetAtomicNum());
  invariant = hash_combine(invariant, atom.GetDegree());
  invariant = hash_combine(invariant, atom.GetTotalHCount());
  invariant = hash_combine(invariant, static_cast<std::uint32_t>(atom.GetFormalCharge() + record.charge_adjust));
  invariant = hash_combine(invariant, static_cast<std::uint32_t>(MassDelta(atom)));
  if (options.include_ring_membership && atom.IsInRing()) invariant = hash_combine(invariant, 1);
  return invariant;
}

std::vector<std::uint32_t> morgan_feature_invariants(const QvChem::QvMolBase& mol,
                                                     const MorganGraph& graph) {
  std::vector<std::uint32_t> invariants(graph.atoms.size(), 0);
  QvChem::QvGraphMol copy(mol);
  const std::vector<std::unique_ptr<QvChem::QvSubSearch>>& searches = FeatureSearches();
  for (std::size_t f = 0; f < searches.size(); ++f) {
    const QvChem::QvSubSearch& search = *searches[f];
    QvChem::QvPrepareSearch(copy.Get(), search);
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(search.Match(copy.Get(), true));
    for (; matches && matches->IsValid(); matches->Next()) {
      std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>> pairs(
          matches->Target()->GetAtoms());
      for (; pairs && pairs->IsValid(); pairs->Next()) {
        const QvChem::QvAtomBase* target = pairs->Target()->target;
        if (target == nullptr) continue;
        const unsigned index = target->GetIdx();
        if (index >= graph.index_map.size() || graph.index_map[index] == kNoMorganPosition) continue;
        invariants[graph.index_map[index]] |= kMorganFeatureSmarts[f].bit;
      }
    }
  }
  return invariants;
}

}  // namespace QvFP
