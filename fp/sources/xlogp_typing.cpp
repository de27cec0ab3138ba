#include "fp/sources/xlogp_typing.h"

#include "chem/model/mol_base.h"
#include "foundation/error_handler.h"
#include "foundation/kept_scratch.h"

namespace QvFP {

namespace {

struct TypeEntry {
  const char* name;
  float value;
};

// Indexed by type number; 84-92 hold the correction coefficients and 94 the constant.
constexpr TypeEntry kTypes[kXLogPParameterCount] = {
    {"Du", 0.000f},
    {"R;C(H);R", 0.348f},
    {"R;C(H);X", 0.048f},
    {"X;C(H);X", -0.001f},
    {"R;C(R);R", 0.234f},
    {"R;C(;R);R", 0.177f},
    {"R;C(R);X", -0.126f},
    {"R;C(X);R", 0.045f},
    {"R;C(;X);R", 0.104f},
    {"X;C([C,X]);X", 0.145f},
    {"C;C(X);X", 0.121f},  // 10
    {"[C,X];C(;X);X", 0.050f},
    {"R=CH2", 0.632f},
    {"R=CHR", 0.371f},
    {"X=CHR", 0.675f},
    {"R=CHX", -0.175f},
    {"X=CHX", 0.788f},
    {"R=CR2", 0.017f},
    {"X=CR2", 0.458f},
    {"R=CXR", 0.111f},
    {"X=CRX", 0.598f},  // 20
    {"R=CX2", 0.294f},
    {"X=CX2", 1.038f},
    {"C-R", 0.682f},
    {"C-R=*", 0.410f},
    {"C-X", 0.153f},
    {"C(-R)-R", 0.494f},
    {"C(-R)-R=*", 0.086f},
    {"C(-X)-R", -0.131f},
    {"C(-X)-X", 0.100f},
    {"C(-R)(-R)-R", 0.066f},  // 30
    {"C(-R)(-R)-R=*", -0.173f},
    {"C(-X)(-R)-R", -0.279f},
    {"C(-X)(-X)-[R,X]", -0.094f},
    {"C(-R)(-R)(-R)-R", -0.053f},
    {"C(-R)(-R)(-R)-R=*", -0.365f},
    {"C(-X)(-R)(-R)-R", -0.573f},
    {"C(-X)(-X)(-R)-R", -0.172f},
    {"C(-X)(-X)(-X)-R", -0.211f},
    {"C(-X)(-X)(-X)-X", 0.469f},
    {"R#CH", 0.256f},  // 40
    {"R=C=R", 2.563f},
    {"X#CR,R#CX", -0.119f},
    {"R#CR", 0.431f},
    {"N^3-R", -0.469f},
    {"N^3-X", -0.375f},
    {"R-N^3-R", -0.124f},
    {"R-N^3-X,X-N^3-X", -0.153f},
    {"R-N^3(-R)-R, *-N^3(-*)(-*)-*", 0.107f},
    {"R-N^3(-R)-X,R-N^3(-X)-X,X-N^3(-X)-X", 0.169f},
    {"Nar.X3", 0.087f},  // 50
    {"Nam-C=O", -0.837f},
    {"*-Nam-C=O", -0.453f},
    {"*-Nam(-*)-C=O", -0.393f},
    {"N^2-*", -1.290f},
    {"N^2(-R)-R", -0.609f},
    {"N^2(-X)-R,N^2(-X)-X", -0.426f},
    {"R-N^2(-X)-X", -1.300f},
    {"N^2R3,N^2R2X,N^2X3", -0.259f},
    {"R=NH,R=N-R", -0.710f},
    {"X-N=R", 0.742f},  // 60
    {"R-N=X", -0.098f},
    {"X-N=X", -0.248f},
    {"O^3-R", -0.583f},
    {"O^3-X", -0.716f},
    {"R-O^3-R", 0.006f},
    {"X-O^3-R,X-O^3-X", -0.250f},
    {"0^2.ar", 0.253f},
    {"O^2-,=c", -0.040f},
    {"O^2-N (eg nitro)", -1.380f},
    {"O^2-C (eg carbox)", 0.128f},  // 70
    {"O^2=X", 0.232f},
    {"O^2=R", -0.895f},
    {"F", 0.438f},
    {"P", 0.522f},
    {"S^2.ar", 0.996f},
    {"[SD1]=*,S^2 not ar", -0.243f},
    {"-SH", 0.601f},
    {"ASA", 0.738f},
    {"AS(=O)A", -1.487f},
    {"AS(=O)(=O)A", -1.207f},  // 80
    {"Cl", 0.919f},
    {"Br", 1.101f},
    {"I", 1.406f},
    {"", 0.056f},  // 84: hydrophobic carbons
    {"", -2.432f},  // 85: amino acids
    {"", 0.340f},  // 86: intramolecular hydrogen bond
    {"", -0.267f},  // 87: geminal halides
    {"", -0.028f},  // 88: geminal fluorides
    {"", -1.848f},  // 89: picolinic acid
    {"", 0.507f},  // 90: hydroxamic acid
    {"", 0.223f},  // 91: 1,4 sp3 oxygens
    {"", 0.205f},  // 92: 1,4 aromatic nitrogens
    {"Nar.X2", -0.239f},
    {"", -0.127f},  // 94: constant
};

bool IsHeteroElement(unsigned z) {
  return z == 7 || z == 8 || z == 9 || z == 15 || z == 16 || z == 17 || z == 35 || z == 53;
}

// What the rules read of one atom and its bonds, walked once in the atom's bond order.
struct TypingAtom {
  unsigned z = 0;
  unsigned hyb = 0;
  bool aromatic = false;
  unsigned heavy_degree = 0;
  unsigned degree = 0;  // implicit hydrogens included
  unsigned hetero = 0;
  bool non_aromatic_double = false;
  bool any_double = false;
  bool some_bond_non_aromatic = false;
  // The other end of the first non-aromatic bond, and of the first non-aromatic double bond.
  int first_non_aromatic_nbr_z = -1;
  int first_non_aromatic_double_nbr_z = -1;
  bool single_to_non_carbon_non_hydrogen = false;
  bool amide = false;
  // Oxygen's walk: 1 when the first decisive neighbour is aromatic, 2 when it is neither
  // carbon nor hydrogen, 0 when there is none.
  int oxygen_neighbour_kind = 0;
};

TypingAtom ReadTypingAtom(const CompactGraph& graph, std::uint32_t position) {
  const CompactAtom& atom = graph.Atom(position);
  TypingAtom t;
  t.z = atom.atomic_num;
  t.hyb = atom.hybridization;
  t.aromatic = atom.aromatic;
  t.degree = atom.Degree();
  for (const CompactNeighbour& nbr : graph.Neighbours(position)) {
    const CompactBond& bond = graph.Bond(nbr.bond);
    const CompactAtom& other = graph.Atom(nbr.atom);
    if (other.atomic_num != 1) ++t.heavy_degree;
    if (IsHeteroElement(other.atomic_num)) ++t.hetero;
    if (bond.order == 2) t.any_double = true;
    if (!bond.aromatic) {
      if (!t.some_bond_non_aromatic) t.first_non_aromatic_nbr_z = static_cast<int>(other.atomic_num);
      t.some_bond_non_aromatic = true;
      if (bond.order == 2) {
        if (!t.non_aromatic_double)
          t.first_non_aromatic_double_nbr_z = static_cast<int>(other.atomic_num);
        t.non_aromatic_double = true;
      }
    }
    if (bond.order == 1) {
      if (other.atomic_num != 6 && other.atomic_num != 1) t.single_to_non_carbon_non_hydrogen = true;
      if (!t.amide && other.atomic_num == 6 && !other.aromatic) {
        for (const CompactNeighbour& far : graph.Neighbours(nbr.atom))
          if (graph.Bond(far.bond).order == 2 && graph.Atom(far.atom).atomic_num == 8) t.amide = true;
      }
    }
    if (t.oxygen_neighbour_kind == 0) {
      if (other.aromatic)
        t.oxygen_neighbour_kind = 1;
      else if (other.atomic_num != 6 && other.atomic_num != 1)
        t.oxygen_neighbour_kind = 2;
    }
  }
  return t;
}

// Singly bonded (stored order 1) to a neighbour with a multiple or aromatic bond to a third
// atom; phosphorus and sulfur third atoms count.
bool AlphaBetaUnsaturated(const CompactGraph& graph, std::uint32_t position) {
  for (const CompactNeighbour& alpha : graph.Neighbours(position)) {
    if (graph.Bond(alpha.bond).order != 1) continue;
    for (const CompactNeighbour& beta : graph.Neighbours(alpha.atom)) {
      if (beta.atom == position) continue;
      const CompactBond& bond = graph.Bond(beta.bond);
      if (bond.order != 1 || bond.aromatic) return true;
    }
  }
  return false;
}

unsigned AromaticCarbonType(const TypingAtom& t) {
  const unsigned d = t.heavy_degree, h = t.hetero;
  if (d == 2) return h == 0 ? 1 : h == 1 ? 2 : h == 2 ? 3 : 0;
  if (d != 3) return 0;
  const bool firstToCarbon = t.first_non_aromatic_nbr_z == 6;
  switch (h) {
    case 0: return t.some_bond_non_aromatic ? 4 : 5;
    case 1: return !t.some_bond_non_aromatic ? 8 : firstToCarbon ? 6 : 7;
    case 2: return !t.some_bond_non_aromatic ? 11 : firstToCarbon ? 9 : 10;
    case 3: return t.some_bond_non_aromatic ? 9 : 11;
    default: return 0;
  }
}

unsigned OlefinicCarbonType(const TypingAtom& t) {
  const unsigned d = t.heavy_degree, h = t.hetero;
  const bool doubleToHetero = t.non_aromatic_double &&
                              IsHeteroElement(static_cast<unsigned>(t.first_non_aromatic_double_nbr_z));
  if (d == 1) return h <= 1 ? 12 : 0;
  if (d == 2) {
    if (h == 0) return 13;
    if (h == 1) return !t.non_aromatic_double ? 16 : doubleToHetero ? 14 : 15;
    return h == 2 ? 16 : 0;
  }
  if (d == 3) {
    if (h == 0) return 17;
    if (h == 1) return !t.non_aromatic_double ? 22 : doubleToHetero ? 18 : 19;
    if (h == 2) return !t.non_aromatic_double ? 22 : doubleToHetero ? 20 : 21;
    return h == 3 ? 22 : 0;
  }
  return 0;
}

unsigned Sp3CarbonType(const TypingAtom& t, const CompactGraph& graph, std::uint32_t position) {
  const unsigned d = t.heavy_degree, h = t.hetero;
  const auto unsaturated = [&] { return AlphaBetaUnsaturated(graph, position); };
  switch (d) {
    case 1: return h == 0 ? (unsaturated() ? 24 : 23) : h == 1 ? 25 : 0;
    case 2: return h == 0 ? (unsaturated() ? 27 : 26) : h == 1 ? 28 : h == 2 ? 29 : 0;
    case 3: return h == 0 ? (unsaturated() ? 31 : 30) : h == 1 ? 32 : h <= 3 ? 33 : 0;
    case 4:
      if (h == 0) return unsaturated() ? 35 : 34;
      return h <= 4 ? 35 + h : 0;
    default: return 1;
  }
}

unsigned CarbonType(const TypingAtom& t, const CompactGraph& graph, std::uint32_t position) {
  if (t.hyb == 2) return t.aromatic ? AromaticCarbonType(t) : OlefinicCarbonType(t);
  if (t.hyb == 3) return Sp3CarbonType(t, graph, position);
  if (t.hyb == 1) {
    if (t.heavy_degree == 1) return 40;
    if (t.any_double) return 41;
    return t.hetero > 0 ? 42 : 43;
  }
  return 0;
}

unsigned NitrogenType(const TypingAtom& t, unsigned atomIndex, bool& typed) {
  const unsigned d = t.heavy_degree, h = t.hetero;
  if (t.hyb == 3) {
    if (d == 1) return h == 0 ? 44 : 45;
    if (d == 2) return h == 0 ? 46 : 47;
    if ((d == 3 && h == 0) || d == 4) return 48;
    if (d == 3) return 49;
    QvSystem::QvErrorHandler::Warning("Atom %d has sp3 N with >4 nbrs", atomIndex);
    typed = false;
    return 0;
  }
  if (t.hyb != 2) return 0;
  if (t.aromatic) return t.degree == 3 ? 50 : 93;
  if (t.non_aromatic_double) {
    if (h == 0) return 59;
    if (h == 1) return t.single_to_non_carbon_non_hydrogen ? 60 : 61;
    return 62;
  }
  if (t.amide) return d == 1 ? 51 : d == 2 ? 52 : 53;
  if (d == 1) return 54;
  if (d == 2) return h == 0 ? 55 : 56;
  return h == 2 ? 57 : 58;
}

unsigned OxygenType(const TypingAtom& t) {
  const unsigned d = t.heavy_degree, h = t.hetero;
  if (t.hyb == 3) {
    if (d == 1) return h == 0 ? 63 : h == 1 ? 64 : 0;
    if (d == 2) return h == 0 ? 65 : h <= 2 ? 66 : 0;
    return 0;
  }
  if (t.aromatic) return 67;
  if (t.non_aromatic_double) return h > 0 ? 71 : 72;
  return t.oxygen_neighbour_kind == 1 ? 68 : t.oxygen_neighbour_kind == 2 ? 69 : 70;
}

unsigned SulfurType(const TypingAtom& t) {
  if (t.hyb == 2 || (t.degree == 1 && t.non_aromatic_double)) return t.aromatic ? 75 : 76;
  switch (t.heavy_degree) {
    case 1: return 77;
    case 2: return 78;
    case 3: return 79;
    default: return 80;
  }
}

}  // namespace

const XLogPParameters& default_xlogp_parameters() {
  static const XLogPParameters parameters = [] {
    XLogPParameters values{};
    for (unsigned i = 0; i < kXLogPParameterCount; ++i) values[i] = kTypes[i].value;
    return values;
  }();
  return parameters;
}

const char* xlogp_type_name(unsigned type) {
  return type < kXLogPParameterCount ? kTypes[type].name : "";
}

unsigned xlogp_atom_type(const CompactGraph& graph, std::uint32_t position, const char* title,
                         bool& typed) {
  const CompactAtom& atom = graph.Atom(position);
  switch (atom.atomic_num) {
    case 0: typed = false; return 0;
    case 9: return 73;
    case 15: return 74;
    case 17: return 81;
    case 35: return 82;
    case 53: return 83;
    case 6: return CarbonType(ReadTypingAtom(graph, position), graph, position);
    case 7: return NitrogenType(ReadTypingAtom(graph, position), atom.index, typed);
    case 8: return OxygenType(ReadTypingAtom(graph, position));
    case 16: return SulfurType(ReadTypingAtom(graph, position));
    default:
      // The title is data: it goes in as an argument, never as the format.
      QvSystem::QvErrorHandler::Warning("Atom %d(%d) of %s has no specific XLog type.",
                                        atom.index, atom.atomic_num, title ? title : "");
      typed = false;
      return 0;
  }
}

namespace {

// The graph the calls below fill from an atom's molecule, kept per thread within
// kQvKeptScratchBytes.
CompactGraph& KeptGraph() {
  thread_local CompactGraph graph;
  return graph;
}

// Fills the graph from the atom's own molecule and finds the atom's position in it.
bool FindAtom(const QvChem::QvAtomBase& atom, CompactGraph& graph, std::uint32_t& position) {
  const QvChem::QvMolBase* mol = atom.GetParent();
  if (!mol) return false;
  graph.Assign(*mol);
  for (position = 0; position < graph.NumAtoms(); ++position)
    if (graph.Atom(position).atom == &atom) return true;
  return false;
}

}  // namespace

unsigned xlogp_atom_type(const QvChem::QvAtomBase& atom, bool& typed) {
  CompactGraph& graph = KeptGraph();
  const QvSystem::QvScratchScope trim(graph);
  std::uint32_t position = 0;
  if (!FindAtom(atom, graph, position)) {
    typed = false;
    return 0;
  }
  return xlogp_atom_type(graph, position, atom.GetParent()->GetTitle(), typed);
}

bool is_xlogp_heteroatom(const QvChem::QvAtomBase& atom) {
  return IsHeteroElement(atom.GetAtomicNum());
}

unsigned count_xlogp_hetero_neighbours(const QvChem::QvAtomBase& atom) {
  CompactGraph& graph = KeptGraph();
  const QvSystem::QvScratchScope trim(graph);
  std::uint32_t position = 0;
  return FindAtom(atom, graph, position) ? ReadTypingAtom(graph, position).hetero : 0;
}

bool has_non_aromatic_double_bond(const QvChem::QvAtomBase& atom) {
  CompactGraph& graph = KeptGraph();
  const QvSystem::QvScratchScope trim(graph);
  std::uint32_t position = 0;
  return FindAtom(atom, graph, position) && ReadTypingAtom(graph, position).non_aromatic_double;
}

bool is_amide_nitrogen(const QvChem::QvAtomBase& atom) {
  CompactGraph& graph = KeptGraph();
  const QvSystem::QvScratchScope trim(graph);
  std::uint32_t position = 0;
  return FindAtom(atom, graph, position) && ReadTypingAtom(graph, position).amide;
}

void report_xlogp_atom_type(const QvChem::QvAtomBase& atom, const XLogPParameters& parameters,
                            unsigned type) {
  const float value = type < kXLogPParameterCount ? parameters[type] : 0.0f;
  QvSystem::QvErrorHandler::Debug("%-3d\t%-2d\t%6.3f\t%s", atom.GetIdx(), type,
                                  static_cast<double>(value), xlogp_type_name(type));
}

}  // namespace QvFP
