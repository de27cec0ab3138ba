#include "chem/perception/hybridization.h"

#include <cstdint>
#include <memory>

#include "chem/model/graph_atom.h"      // a graph atom's fields and bond list, read in place
#include "chem/model/graph_bond.h"      // and a graph bond's
#include "chem/model/graph_molecule.h"  // whose atoms and bonds are all graph ones
#include "chem/perception/aromaticity.h"
#include "foundation/iterator.h"

namespace QvChem {

namespace {

using BondIter = QvSystem::QvIterBase<QvBondBase>;

enum class Group { None, Boron, Carbon, Nitrogen, Oxygen, Sulfur, Halogen };

Group GroupOf(unsigned z) {
  switch (z) {
    case 5:
      return Group::Boron;
    case 6: case 14: case 32: case 50: case 82:
      return Group::Carbon;
    case 7: case 15: case 33: case 51: case 83:
      return Group::Nitrogen;
    case 8:
      return Group::Oxygen;
    case 16: case 34: case 52: case 84:
      return Group::Sulfur;
    case 17: case 35: case 53: case 85:
      return Group::Halogen;
    default:
      return Group::None;
  }
}

// Main-group rows 4 to 6 (31-38, 49-56, 81-88) as bits over z - 31.
constexpr uint64_t kHeavyMainGroupMask =
    (uint64_t{0xff} << 0) | (uint64_t{0xff} << 18) | (uint64_t{0xff} << 50);

// Elements above calcium get a code only in those rows. The shift is range-checked: numbers
// below 31 or beyond the mask would shift by a negative or too large count.
bool HasCodeAboveCalcium(unsigned z) {
  if (z <= 20) return true;
  if (z < 31 || z - 31 >= 64) return false;
  return ((kHeavyMainGroupMask >> (z - 31)) & 1u) != 0;
}

const QvSystem::QvTypeId kGraphAtom = QvSystem::QvGetTypeId<QvGraphAtom>();
const QvSystem::QvTypeId kGraphMolecule = QvSystem::QvGetTypeId<QvGraphMolecule>();

// Field reads of atoms and bonds through their virtual calls.
struct VirtualReads {
  static constexpr bool kGraph = false;
  static unsigned AtomicNum(const QvAtomBase& atom) { return atom.GetAtomicNum(); }
  static int Charge(const QvAtomBase& atom) { return atom.GetFormalCharge(); }
  static unsigned Valence(const QvAtomBase& atom) { return atom.GetValence(); }
  static bool Aromatic(const QvAtomBase& atom) { return atom.IsAromatic(); }
  static unsigned Order(const QvBondBase& bond) { return bond.GetOrder(); }
  static const QvAtomBase* Nbr(const QvBondBase& bond, const QvAtomBase* atom) {
    return bond.GetNbr(atom);
  }
};

// The same reads from the fields in place, for the atoms of a graph molecule: all its atoms
// and bonds are graph atoms and bonds. A conjugation test makes a dozen such reads, and the
// calls cost more than the test.
struct GraphReads {
  static constexpr bool kGraph = true;
  static const QvAtomBaseImpl& State(const QvAtomBase& atom) {
    return static_cast<const QvGraphAtom&>(atom).GetState();
  }
  static const QvBondBaseImpl& State(const QvBondBase& bond) {
    return static_cast<const QvGraphBond&>(bond).GetState();
  }
  static unsigned AtomicNum(const QvAtomBase& atom) { return State(atom).GetAtomicNum(); }
  static int Charge(const QvAtomBase& atom) { return State(atom).GetFormalCharge(); }
  static unsigned Valence(const QvAtomBase& atom) { return State(atom).GetValence(); }
  static bool Aromatic(const QvAtomBase& atom) { return State(atom).IsAromatic(); }
  static unsigned Order(const QvBondBase& bond) { return State(bond).GetOrder(); }
  static const QvAtomBase* Nbr(const QvBondBase& bond, const QvAtomBase* atom) {
    const QvBondBaseImpl& state = State(bond);
    if (atom == state.GetBgn()) return state.GetEnd();
    if (atom == state.GetEnd()) return state.GetBgn();
    return nullptr;
  }
};

bool InGraphMolecule(const QvAtomBase& atom) {
  if (atom.GetTypeId() != kGraphAtom) return false;
  const QvMolBase* parent = GraphReads::State(atom).GetParent();
  return parent != nullptr && parent->GetTypeId() == kGraphMolecule;
}

// Calls visit on each bond of atom until it returns true; true when one did. A graph atom's
// own list is read in place: the iterator GetBonds makes costs more than the visit.
template <class Reads, class Visit>
bool AnyBond(const QvAtomBase& atom, Visit visit) {
  if (Reads::kGraph || atom.GetTypeId() == kGraphAtom) {
    const QvAtomBaseImpl& state = GraphReads::State(atom);
    if (!state.HasDeletedBonds()) {
      for (const QvBondBase* bond : state.GetBondList())
        if (bond != nullptr && visit(bond)) return true;
      return false;
    }
  }
  const std::unique_ptr<BondIter> bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target() != nullptr && visit(bonds->Target())) return true;
  return false;
}

template <class Reads>
bool HasPositiveNitrogenNbr(const QvAtomBase& atom) {
  return AnyBond<Reads>(atom, [&atom](const QvBondBase* bond) {
    const QvAtomBase* nbr = Reads::Nbr(*bond, &atom);
    return nbr != nullptr && Reads::AtomicNum(*nbr) == 7 && Reads::Charge(*nbr) == 1;
  });
}

// True when a nitrogen-group atom's lone pair is delocalised into its neighbours.
template <class Reads>
bool IsConjugatedWith(const QvAtomBase& atom) {
  unsigned counter = 0;
  const bool found = AnyBond<Reads>(atom, [&](const QvBondBase* bond) {
    const QvAtomBase* nbr = Reads::Nbr(*bond, &atom);
    if (nbr == nullptr) return false;
    const unsigned z = Reads::AtomicNum(*nbr);
    if (z == 6 && Reads::Charge(*nbr) == 1 && Reads::Valence(*nbr) == 3) return true;
    if (z != 6 && z > 8) return false;
    if (Reads::Aromatic(*nbr)) {
      ++counter;
      return HasPositiveNitrogenNbr<Reads>(*nbr);
    }
    return AnyBond<Reads>(*nbr, [&](const QvBondBase* nbrBond) {
      if (nbrBond == bond || Reads::Order(*nbrBond) < 2) return false;
      const QvAtomBase* far = Reads::Nbr(*nbrBond, nbr);
      const unsigned farZ = far ? Reads::AtomicNum(*far) : 0;
      if (farZ == 7 || farZ == 8 || farZ == 16) return true;
      ++counter;
      return false;
    });
  });
  return found || counter >= 2;
}

bool IsConjugated(const QvAtomBase& atom) {
  return InGraphMolecule(atom) ? IsConjugatedWith<GraphReads>(atom)
                               : IsConjugatedWith<VirtualReads>(atom);
}

// Codes by degree 1, 2 and 3 for the table rows that depend on it.
unsigned ByDegree(unsigned d, unsigned d1, unsigned d2, unsigned d3) {
  switch (d) {
    case 1:
      return d1;
    case 2:
      return d2;
    case 3:
      return d3;
    default:
      return QvHybridization::Undetermined;
  }
}

unsigned BoronCode(int q, unsigned v) {
  if (q == 1 && v == 2) return 1;
  if (q == 0 && v == 3) return 2;
  if (v == 4) return 3;
  return 0;
}

unsigned CarbonGroupCode(int q, unsigned v, unsigned d) {
  if (q == 0 && (v == 3 || v == 4)) return ByDegree(d, 0, 1, 2);
  if (q == 0 && v == 5) return ByDegree(d, 0, 0, 2);
  if (q == 1 && v == 3) return ByDegree(d, 0, 1, 2);
  if (q == -1 && v == 3) return ByDegree(d, 1, 2, 3);
  return 0;
}

unsigned NitrogenGroupCode(const QvAtomBase& atom, int q, unsigned v, unsigned d) {
  if (q == 0 && v == 3) {
    if (d == 3) return IsConjugated(atom) ? 2 : 3;
    return ByDegree(d, 1, 2, 0);
  }
  if (q == 0 && (v == 4 || v == 5)) return ByDegree(d, 0, 1, 2);
  if (q == 1 && v == 4) return ByDegree(d, 0, 1, 2);
  if (q == -1 && v == 2) {
    if (d == 2) return IsConjugated(atom) ? 2 : 3;
    return ByDegree(d, 2, 0, 0);
  }
  return 0;
}

unsigned OxygenCode(int q, unsigned v, unsigned d) {
  if (q == 0 && v == 2) return ByDegree(d, 2, 3, 0);
  if (q == 0 && v == 3) return ByDegree(d, 1, 2, 3);
  if (q == 0 && v == 4) return ByDegree(d, 0, 1, 2);
  if (q == 1 && v == 3) return ByDegree(d, 1, 2, 3);
  return 0;
}

unsigned SulfurGroupCode(int q, unsigned v, unsigned d) {
  if (q == 0) {
    if (v == 2 && d == 1) return 2;
    return (d == 2 || d == 3) ? 3 : 0;
  }
  if (q == 1 && v == 3) return ByDegree(d, 1, 2, 3);
  if (q == 1 && v == 5) return 3;
  if (q == 2 && v == 3) return 2;
  if (q == 2 && (v == 4 || v == 5)) return 3;
  return 0;
}

unsigned HalogenCode(int q, unsigned v) {
  if (q == -1 && v == 2) return QvHybridization::ExpandedOctet;
  if (q == 0 && (v == 3 || v == 5)) return QvHybridization::ExpandedOctet;
  if (q == 0 && v == 7) return QvHybridization::ExpandedOctetSeven;
  if (q == 1 && v == 2) return QvHybridization::Sp3;
  return 0;
}

}  // namespace

unsigned QvComputeAtomHybridization(const QvAtomBase& atom) {
  return QvComputeAtomHybridization(atom, atom.GetValence(), atom.GetDegree());
}

unsigned QvComputeAtomHybridization(const QvAtomBase& atom, unsigned v, unsigned d) {
  if (v < 2) return QvHybridization::Undetermined;
  if (atom.IsAromatic()) return QvHybridization::Sp2;
  const unsigned z = atom.GetAtomicNum();
  if (!HasCodeAboveCalcium(z)) return QvHybridization::Undetermined;
  const Group group = GroupOf(z);
  if (d >= 4 && group != Group::Halogen) return QvHybridization::Sp3;
  const int q = atom.GetFormalCharge();
  switch (group) {
    case Group::Boron:
      return BoronCode(q, v);
    case Group::Carbon:
      return CarbonGroupCode(q, v, d);
    case Group::Nitrogen:
      return NitrogenGroupCode(atom, q, v, d);
    case Group::Oxygen:
      return OxygenCode(q, v, d);
    case Group::Sulfur:
      return SulfurGroupCode(q, v, d);
    case Group::Halogen:
      return HalogenCode(q, v);
    case Group::None:
      break;
  }
  return QvHybridization::Undetermined;
}

bool QvPerceiveHybridization(QvMolBase& mol) {
  if (mol.HasPerceived(QvPerceived::Hybridization)) return true;
  if (!mol.HasPerceived(QvPerceived::Aromaticity)) QvAssignAromaticFlags(mol, 2, true, 0, false);
  // After the aromaticity call, which clears the bit.
  mol.SetPerceived(QvPerceived::Hybridization, true);
  const std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    atoms->Target()->SetHyb(QvComputeAtomHybridization(*atoms->Target()));
  return true;
}

}  // namespace QvChem
