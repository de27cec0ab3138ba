// One counting pass over a perceived molecule for the constitutional columns: element,
// aromatic, bond-kind and carbon-hybridization counts, acid and base groups, hydrogen-bond
// counts, polar surface areas and the Crippen totals.

#ifndef QV_FP_MORDRED_CONSTITUTIONAL_COUNTS_H
#define QV_FP_MORDRED_CONSTITUTIONAL_COUNTS_H

#include <array>
#include <cstdint>

#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvFP {

struct ConstitutionalCounts {
  std::uint32_t acid_atoms = 0;
  std::uint32_t base_atoms = 0;
  std::uint32_t aromatic_atoms = 0;
  std::uint32_t heavy_atoms = 0;
  std::uint32_t hetero_atoms = 0;
  std::uint32_t spiro_atoms = 0;
  std::uint32_t bridgehead_atoms = 0;
  std::uint32_t boron = 0, carbon = 0, nitrogen = 0, oxygen = 0, sulfur = 0, phosphorus = 0,
                fluorine = 0, chlorine = 0, bromine = 0, iodine = 0;
  std::uint32_t halogens = 0;
  std::uint32_t heavy_bonds = 0;
  std::uint32_t aromatic_bonds = 0;
  std::uint32_t single_bonds = 0;
  std::uint32_t double_bonds = 0;
  std::uint32_t triple_bonds = 0;
  std::uint32_t multiple_bonds = 0;
  std::uint32_t rotatable_bonds = 0;
  // By number of carbon neighbours: 0, 1, 2, 3, and 4 or more.
  std::array<std::uint32_t, 5> sp_carbons{};
  std::array<std::uint32_t, 5> sp2_carbons{};
  std::array<std::uint32_t, 5> sp3_carbons{};
  std::uint32_t sp2_carbon_total = 0;
  std::uint32_t sp3_carbon_total = 0;
  std::uint32_t hbond_acceptors = 0;
  std::uint32_t hbond_donors = 0;
  double tpsa_no = 0.0;  // nitrogen and oxygen only, to hundredths
  double tpsa = 0.0;     // sulfur and phosphorus too
  double crippen_logp = 0.0;
  double crippen_mr = 0.0;
};

// mol must carry perceived rings, hybridization and aromaticity; it is not changed.
ConstitutionalCounts count_constitutional_features(const QvChem::QvMolBase& mol);
// Distinct atoms that start a unique match of an acid (base) pattern. No match limit applies:
// a polymer gets its true count.
unsigned count_acid_atoms(const QvChem::QvMolBase& mol);
unsigned count_base_atoms(const QvChem::QvMolBase& mol);
// Neighbours other than hydrogen and the halogens F, Cl, Br, I.
unsigned heavy_non_halogen_degree(const QvChem::QvAtomBase& atom);
double fragment_complexity(const ConstitutionalCounts& counts);

}  // namespace QvFP

#endif
