/*
 * Builds a molecule's formula text and sums its weight, each in one pass over the atoms that adds
 * implicit hydrogens to the listed ones. The formula pass counts atoms per element slot, then
 * prints the slots in an order sorted once and kept for later calls.
 */
#include "chem/perception/molecular_formula.h"

#include <algorithm>  // the Hill order is sorted once
#include <array>
#include <cstring>
#include <memory>

#include "chem/model/element_data.h"

namespace QvChem {

namespace {

constexpr unsigned kSlots = 119;  // atomic numbers 1-118, and slot 0 for everything else

const char* SlotSymbol(unsigned slot) { return slot == 0 ? "X" : QvGetAtomicSymbol(slot); }

// Both arrays are permutations of all slots: symbols alphabetically, or carbon and hydrogen first
// and the rest alphabetically. Without carbon, hydrogen gets no special place, so HCl prints as
// "ClH".
struct HillOrders {
  std::array<unsigned, kSlots> withCarbon;
  std::array<unsigned, kSlots> withoutCarbon;
};

const HillOrders& GetHillOrders() {
  static const HillOrders orders = [] {
    HillOrders o;
    for (unsigned slot = 0; slot < kSlots; ++slot) o.withoutCarbon[slot] = slot;
    std::sort(o.withoutCarbon.begin(), o.withoutCarbon.end(), [](unsigned a, unsigned b) {
      return std::strcmp(SlotSymbol(a), SlotSymbol(b)) < 0;
    });
    o.withCarbon[0] = 6;
    o.withCarbon[1] = 1;
    // Positions 0 and 1 are taken; the other 117 slots fill the rest exactly.
    unsigned next = 2;
    for (unsigned slot : o.withoutCarbon)
      if (slot != 6 && slot != 1) o.withCarbon[next++] = slot;
    return o;
  }();
  return orders;
}

void AppendCount(std::string& out, const char* symbol, unsigned count) {
  if (count == 0) return;
  out += symbol;
  if (count > 1) out += std::to_string(count);
}

}  // namespace

void QvMolecularFormula(std::string& out, const QvMolBase& mol, bool hydrogenIsotopes) {
  out.clear();
  std::array<unsigned, kSlots> counts{};
  unsigned deuterium = 0, tritium = 0;
  long charge = 0;
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase& atom = *atoms->Target();
    const unsigned z = atom.GetAtomicNum();
    charge += atom.GetFormalCharge();
    counts[1] += atom.GetImplicitHCount();
    if (hydrogenIsotopes && z == 1) {
      deuterium += atom.GetIsotope() == 2;
      tritium += atom.GetIsotope() == 3;
    }
    // Explicit hydrogens, isotopes included, land in slot 1 beside the implicit ones.
    ++counts[z < kSlots ? z : 0];
  }
  const HillOrders& orders = GetHillOrders();
  for (unsigned slot : counts[6] != 0 ? orders.withCarbon : orders.withoutCarbon) {
    if (slot == 1 && hydrogenIsotopes) {
      // Deuterium and tritium were counted in slot 1 too, so they are subtracted here. For CDCl3,
      // 1 - 1 leaves no H and the text is "CDCl3".
      AppendCount(out, "H", counts[1] - deuterium - tritium);
      AppendCount(out, "D", deuterium);
      AppendCount(out, "T", tritium);
    } else {
      AppendCount(out, SlotSymbol(slot), counts[slot]);
    }
  }
  if (charge != 0) {
    out += charge > 0 ? '+' : '-';
    // The sign comes first and a magnitude of one is left out: +2 gives "+2", -1 gives "-".
    if (charge > 1 || charge < -1) out += std::to_string(charge > 0 ? charge : -charge);
  }
}

double QvGetMolecularWeight(const QvMolBase& mol, bool isotopes) {
  double weight = 0.0;
  unsigned long implicitHydrogens = 0;
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const QvAtomBase& atom = *atoms->Target();
    const unsigned z = atom.GetAtomicNum(), mass = atom.GetIsotope();
    implicitHydrogens += atom.GetImplicitHCount();
    // Unlabelled atoms and unknown isotopes fall back to the element's average weight.
    if (isotopes && z != 0 && mass != 0 && QvIsKnownIsotope(z, mass))
      weight += QvGetIsotopicWeight(z, mass);
    else
      weight += QvGetAverageWeight(z);
  }
  // Implicit hydrogens carry no isotope label, so they always take the average weight.
  return QvGetAverageWeight(1) * double(implicitHydrogens) + weight;
}

}  // namespace QvChem
