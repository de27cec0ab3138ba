/*
 * Fills the count and weight columns from one prepared copy of the perceived molecule. A single
 * pass over its atoms gathers the electron, heteroatom and stereocentre totals; substructure
 * patterns, ring walks, mass helpers and Morgan fingerprints supply the rest. The costlier
 * pattern, ring and fingerprint steps first ask the builder whether their column is wanted. The
 * electron and ring helpers work on one atom at a time and rely on the charges, valences and ring
 * flags that the molecule reports.
 */
#include "fp/sources/rdkit_counts_weights.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "chem/model/bond_base.h"
#include "chem/model/chem_predicates.h"
#include "fp/core/morgan_generator.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/prepared_molecule.h"
#include "fp/sources/rdkit_smarts_patterns.h"

namespace QvFP {

namespace {

using OwnedBonds = QvSystem::QvOwnedIter<QvChem::QvBondBase>;

}  // namespace

// The order of the strings must match RDKitCountPattern, whose values index the compiled searches
// and the column names in the group function.
const CompiledPatternList& rdkit_count_patterns() {
  static const CompiledPatternList patterns({
      "C(=O)N",
      "[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C([CH3])([CH3])[CH3])&!$([CD3]"
      "(=[N,O,S])-!@[#7,O,S!D1])&!$([#7,O,S!D1]-!@[CD3]=[N,O,S])&!$([CD3](=[N+])-!@[#7!D1])&!$"
      "([#7!D1]-!@[CD3]=[N+])]-!@[!$(*#*)&!D1&!$(C(F)(F)F)&!$(C(Cl)(Cl)Cl)&!$(C(Br)(Br)Br)&!$(C("
      "[CH3])([CH3])[CH3])]",
      "[$([N;!H0;v3]),$([N;!H0;+1;v4]),$([O,S;H1;+0]),$([n;H1;+0])]",
      "[$([O,S;H1;v2]-[!$(*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=!@[O,N,P,S])]),"
      "$([nH0,o,s;+0])]",
  });
  return patterns;
}

namespace {

// The outer-shell count of the first element of each run rises by one per element.
struct ShellRun {
  // Both ends are inclusive and start is the count at first. Arsenic, 33, falls in the run from 30
  // to 36 that starts at 2, so it has 2 + 3 = 5.
  unsigned first, last;
  int start;
};
constexpr ShellRun kShellRuns[] = {
    {0, 0, 0},     {1, 2, 1},     {3, 10, 1},    {11, 18, 1},  {19, 29, 1},
    {30, 36, 2},   {37, 47, 1},   {48, 54, 2},   {55, 58, 1},  {59, 71, 3},
    {72, 79, 4},   {80, 86, 2},   {87, 90, 1},   {91, 103, 3},
};

// Walks ring bonds from start with an explicit stack and never enters centre, as if that atom had
// been removed. visited is shared between calls, so one call claims a whole component and later
// neighbours in it are skipped.
void CollectRingComponent(const QvChem::QvAtomBase& centre, const QvChem::QvAtomBase& start,
                          std::unordered_set<unsigned>& visited) {
  std::vector<const QvChem::QvAtomBase*> stack{&start};
  visited.insert(start.GetIdx());
  while (!stack.empty()) {
    const QvChem::QvAtomBase* atom = stack.back();
    stack.pop_back();
    OwnedBonds bonds(atom->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const QvChem::QvBondBase& bond = *bonds->Target();
      if (!bond.IsInRing()) continue;
      const QvChem::QvAtomBase* next = bond.GetNbr(atom);
      if (next == nullptr || next == &centre) continue;
      if (visited.insert(next->GetIdx()).second) stack.push_back(next);
    }
  }
}

}  // namespace

int rdkit_outer_shell_electrons(unsigned atomicNum) {
  if (atomicNum >= 104 && atomicNum <= 118) return 2;
  for (const ShellRun& run : kShellRuns)
    if (atomicNum >= run.first && atomicNum <= run.last)
      return run.start + static_cast<int>(atomicNum - run.first);
  return 0;
}

bool rdkit_radical_main_group(unsigned z) {
  return (z >= 1 && z <= 20) || (z >= 31 && z <= 38) || (z >= 49 && z <= 56) ||
         (z >= 82 && z <= 88);
}

// A neutral oxygen with valence 1 expects 0 - 6 + 8 = 2 and so has one radical electron; with
// charge -1 it expects 1 and has none. Outside the main group only parity counts: a bare iron with
// charge +3 has 8 - 3 = 5 free electrons, giving 1.
int rdkit_radical_electrons(const QvChem::QvAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  const int outer = rdkit_outer_shell_electrons(z);
  if (outer == 0) return 0;
  const int charge = atom.GetFormalCharge();
  const int valence = static_cast<int>(atom.GetValence());
  if (rdkit_radical_main_group(z)) {
    const int expected = outer < 4 ? outer - charge : charge - outer + 8;
    return expected > valence ? expected - valence : 0;
  }
  const int free = outer - valence - charge;
  return free > 0 ? free % 2 : 0;
}

// An environment that occurs many times still adds one, because nonzero entries are counted and
// not their values.
double fp_density_morgan(const QvChem::QvMolBase& mol, unsigned radius) {
  const unsigned heavy = count_heavy_atoms(mol);
  if (heavy == 0) return 0.0;
  MorganOptions options;
  options.radius = radius;
  const QvFPCount counts = MakeMorganSparseCountFingerprint(mol, options);
  return static_cast<double>(counts.NonzeroCount()) / heavy;
}

// The degree test is needed beside the bond test: a carbon with only three single bonds and no
// fourth neighbour would otherwise count. Toluene has one such carbon in seven, about 0.143.
double rdkit_fraction_csp3(const QvChem::QvMolBase& mol) {
  unsigned carbons = 0, sp3 = 0;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    if (atom->GetAtomicNum() != 6) continue;
    ++carbons;
    bool single = true;
    OwnedBonds bonds(atom->GetBonds());
    for (; single && bonds->IsValid(); bonds->Next())
      single = bonds->Target()->GetOrder() == 1 && !bonds->Target()->IsAromatic();
    if (single && atom->GetDegree() == 4) ++sp3;
  }
  return carbons == 0 ? 0.0 : static_cast<double>(sp3) / carbons;
}

// Two rings that share only this atom need four ring bonds on it, so fewer end the test early. In
// spiro[4.4]nonane, removing the centre leaves two separate chains, hence two components; if the
// neighbours stay connected by another route there is one, and the atom is not spiro.
bool is_spiro_atom(const QvChem::QvAtomBase& atom) {
  if (!atom.IsInRing()) return false;
  std::vector<const QvChem::QvAtomBase*> ringNeighbours;
  OwnedBonds bonds(atom.GetBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (bonds->Target()->IsInRing()) ringNeighbours.push_back(bonds->Target()->GetNbr(&atom));
  if (ringNeighbours.size() < 4) return false;
  std::unordered_set<unsigned> visited;
  unsigned components = 0;
  for (const QvChem::QvAtomBase* neighbour : ringNeighbours) {
    if (neighbour == nullptr || visited.count(neighbour->GetIdx())) continue;
    ++components;
    CollectRingComponent(atom, *neighbour, visited);
  }
  return components > 1;
}

void compute_rdkit_counts_weights_group(const QvChem::QvMolBase&, ComputeContext& context,
                                        RDKitGroupArtifacts&, const ColumnRequest&,
                                        RequestGatedBuilder& builder) {
  // mol and the atom pointers refer into prepared, which must therefore outlive every use below.
  const PreparedMolecule prepared(context.PerceivedMolecule(), true, true, true);
  const QvChem::QvMolBase& mol = prepared.Get();
  const std::vector<QvChem::QvAtomBase*> atoms = molecule_atoms(mol);

  std::int64_t valenceElectrons = 0, radicals = 0, hetero = 0, nitrogenOxygen = 0, nhoh = 0;
  std::int64_t stereoCentres = 0, unspecifiedCentres = 0;
  for (const QvChem::QvAtomBase* atom : atoms) {
    const unsigned z = atom->GetAtomicNum();
    // Hydrogens carried by an atom add one electron each, and a positive charge removes one.
    // Methanol gives 4 + 3 for carbon and 6 + 1 for oxygen, 14 in all.
    valenceElectrons += rdkit_outer_shell_electrons(z) - atom->GetFormalCharge();
    if (z != 1) valenceElectrons += atom->GetTotalHCount();
    radicals += rdkit_radical_electrons(*atom);
    if (z != 1 && z != 6) ++hetero;
    if (z == 7 || z == 8) {
      ++nitrogenOxygen;
      nhoh += atom->GetTotalHCount();
    }
    // An unspecified centre is counted in both totals.
    if (atom->IsChiral()) {
      ++stereoCentres;
      if (!atom->HasStereoSpecified(65)) ++unspecifiedCentres;
    }
  }
  builder.SetInt("HeavyAtomCount", count_heavy_atoms(mol));
  builder.SetInt("NumValenceElectrons", valenceElectrons);
  builder.SetInt("NumRadicalElectrons", radicals);
  builder.SetInt("NumHeteroatoms", hetero);
  builder.SetInt("NOCount", nitrogenOxygen);
  builder.SetInt("NHOHCount", nhoh);

  const char* const patternColumns[] = {"NumAmideBonds", "NumRotatableBonds", "NumHDonors",
                                        "NumHAcceptors"};
  const auto& searches = rdkit_count_patterns().ForThisThread();
  for (int p = kAmidePattern; p <= kAcceptorPattern; ++p) {
    if (!builder.Requested(patternColumns[p])) continue;
    const QvChem::QvSubSearch* search = searches[p].get();
    // The donor and acceptor patterns each describe a single atom, so matching atoms are counted;
    // the amide and rotatable-bond patterns span several atoms and are counted by distinct match.
    const std::size_t count = p == kDonorPattern || p == kAcceptorPattern
                                  ? count_pattern_first_atoms(mol, search)
                                  : count_distinct_pattern_matches(mol, search);
    builder.SetInt(patternColumns[p], static_cast<std::int64_t>(count));
  }

  if (builder.Requested("NumBridgeheadAtoms") || builder.Requested("NumSpiroAtoms")) {
    const QvChem::QvIsBridgeHead bridgehead(mol);
    std::int64_t bridgeheads = 0, spiro = 0;
    for (const QvChem::QvAtomBase* atom : atoms) {
      const bool isSpiro = is_spiro_atom(*atom);
      spiro += isSpiro;
      // Spiro takes precedence: an atom already counted as spiro is not also a bridgehead, and
      // aromatic atoms are left out.
      if (!isSpiro && !atom->IsAromatic() && bridgehead(*atom)) ++bridgeheads;
    }
    builder.SetInt("NumBridgeheadAtoms", bridgeheads);
    builder.SetInt("NumSpiroAtoms", spiro);
  }
  builder.SetInt("NumAtomStereoCenters", stereoCentres);
  builder.SetInt("NumUnspecifiedAtomStereoCenters", unspecifiedCentres);
  builder.SetFloat("ExactMolWt", exact_molecular_mass(mol));
  builder.SetFloat("MolWt", molecular_weight(mol));
  builder.SetFloat("HeavyAtomMolWt", heavy_atom_molecular_weight(mol));
  builder.SetFloat("FractionCSP3", rdkit_fraction_csp3(mol));
  for (unsigned radius = 1; radius <= 3; ++radius) {
    const std::string name = "FpDensityMorgan" + std::to_string(radius);
    if (builder.Requested(name)) builder.SetFloat(name, fp_density_morgan(mol, radius));
  }
}

}  // namespace QvFP
