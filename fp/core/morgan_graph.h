// The compact graph the Morgan generator walks, and the per-atom invariants that seed it.
// Atoms and bonds are read once, through the molecule interface, exactly as the molecule
// holds them: nothing here perceives aromaticity, rings or hydrogens.

#ifndef QV_FP_CORE_MORGAN_GRAPH_H
#define QV_FP_CORE_MORGAN_GRAPH_H

#include <array>
#include <cstdint>
#include <vector>

#include "fp/core/morgan_options.h"

namespace QvChem {
class QvAtomBase;
class QvMolBase;
}  // namespace QvChem

namespace QvFP {

// Index-map entry of an atom index that carries no live atom.
inline constexpr std::uint32_t kNoMorganPosition = 0xFFFFFFFF;

struct MorganGraphAtom {
  const QvChem::QvAtomBase* atom = nullptr;  // not owned
  std::uint32_t index = 0;                   // the molecule's atom index
  std::uint32_t position = 0;                // place in MorganGraph::atoms
  std::int32_t charge_adjust = 0;            // from charge-separating halogen oxides
  std::uint8_t chirality_code = 0;           // CIP code 0, 1 or 2; 0 without use_chirality
  std::vector<std::uint32_t> bonds;          // bond positions, in bond order
};

struct MorganGraphBond {
  std::uint32_t index = 0;  // the molecule's bond index
  std::uint32_t bit = 0;    // bit number in environment bond sets
  std::uint32_t begin = 0;  // atom positions
  std::uint32_t end = 0;
  std::int32_t invariant = 0;
};

struct MorganGraph {
  std::vector<MorganGraphAtom> atoms;  // ascending atom index
  std::vector<MorganGraphBond> bonds;  // ascending bond index
  std::vector<std::uint32_t> index_map;  // atom index to position, or kNoMorganPosition
};

// Throws std::runtime_error when an atom or bond lies outside the molecule's atom storage.
// With use_chirality on a molecule whose aromaticity was not perceived, warns once and reads
// no stereo.
MorganGraph build_morgan_graph(const QvChem::QvMolBase& mol, const MorganOptions& options);

// Primary bonds (for each atom, the bond to its highest lower-positioned neighbour) first,
// then the ring closures, each run ordered by higher atom, lower atom and bond position.
void assign_morgan_bond_bits(MorganGraph& graph);

// The connectivity invariant: element, degree, hydrogens, charge, mass delta and, when
// asked for, ring membership.
std::uint32_t morgan_atom_invariant(const MorganGraphAtom& atom, const MorganOptions& options);

struct MorganFeaturePattern {
  std::uint32_t bit;
  const char* feature;
  const char* smarts;
};

inline constexpr std::array<MorganFeaturePattern, 6> kMorganFeatureSmarts{{
    {1, "donor", "[$([N;!H0;v3,v4&+1]),$([O,S;H1;+0]),n&H1&+0]"},
    {2, "acceptor",
     "[$([O,S;H1;v2;!$(*-*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=[O,N,P,S])]),"
     "n&H0&+0,$([o,s;+0;!$([o,s]:n);!$([o,s]:c:n)])]"},
    {4, "aromatic", "[a]"},
    {8, "halogen", "[F,Cl,Br,I]"},
    {16, "basic",
     "[#7;+,$([N;H2&+0][$([C,a]);!$([C,a](=O))]),$([N;H1&+0]([$([C,a]);!$([C,a](=O))])"
     "[$([C,a]);!$([C,a](=O))]),$([N;H0&+0]([C;!$(C(=O))])([C;!$(C(=O))])[C;!$(C(=O))])]"},
    {32, "acidic", "[$([C,S](=[O,S,P])-[O;H1,-1])]"},
}};

// Per position, the OR of the bits of the feature patterns that match the atom, searched on
// a private copy of the molecule. Throws std::runtime_error for a pattern that does not parse.
std::vector<std::uint32_t> morgan_feature_invariants(const QvChem::QvMolBase& mol,
                                                     const MorganGraph& graph);

}  // namespace QvFP

#endif
