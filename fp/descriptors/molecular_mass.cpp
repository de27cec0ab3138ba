/*
 * Sums masses and counts over a molecule's atoms, adding the hydrogens that are held as counts on
 * another atom. The whole-molecule sums walk molecule_atoms once and add implicit_hydrogen_count
 * for atoms other than hydrogen, so methane gives five atoms whether its hydrogens are atoms or
 * counts. exact_molecular_mass uses single-isotope masses, molecular_weight average ones.
 */
#include "fp/descriptors/molecular_mass.h"

#include <cmath>

#include "chem/model/element_data.h"
#include "fp/descriptors/molecule_walk.h"

namespace QvFP {

namespace {

double IsotopeOrDefaultMass(const QvChem::QvAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  const unsigned isotope = atom.GetIsotope();
  return QvChem::QvGetIsotopicWeight(z, isotope != 0 ? isotope : QvChem::QvGetDefaultMass(z));
}

double WeightOf(const QvChem::QvAtomBase& atom) {
  return atom.GetIsotope() != 0
             ? QvChem::QvGetIsotopicWeight(atom.GetAtomicNum(), atom.GetIsotope())
             : QvChem::QvGetAverageWeight(atom.GetAtomicNum());
}

}  // namespace

unsigned implicit_hydrogen_count(const QvChem::QvAtomBase& atom) {
  const unsigned total = atom.GetTotalHCount();
  const unsigned neighbours = atom.GetExplicitHCount();
  // The subtraction is unsigned, so without the test a total of 1 and 2 neighbours would wrap to a
  // huge count.
  return total > neighbours ? total - neighbours : 0;
}

unsigned count_heavy_atoms(const QvChem::QvMolBase& mol) {
  unsigned count = 0;
  // An atom with atomic number 0 counts as heavy, since the test rejects only hydrogen.
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol))
    if (atom->GetAtomicNum() != 1) ++count;
  return count;
}

unsigned count_atoms_with_hydrogens(const QvChem::QvMolBase& mol) {
  unsigned count = 0;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol))
    count += 1 + (atom->GetAtomicNum() != 1 ? implicit_hydrogen_count(*atom) : 0);
  return count;
}

double exact_molecular_mass(const QvChem::QvMolBase& mol) {
  const double hydrogen = QvChem::QvGetIsotopicWeight(1, QvChem::QvGetDefaultMass(1));
  double mass = 0.0;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    mass += IsotopeOrDefaultMass(*atom);
    if (atom->GetAtomicNum() != 1) mass += implicit_hydrogen_count(*atom) * hydrogen;
  }
  return mass;
}

// Divides by the count that matches the mass, implicit hydrogens included; a count of zero gives 0
// instead of 0/0.
double average_atomic_mass(const QvChem::QvMolBase& mol) {
  const unsigned count = count_atoms_with_hydrogens(mol);
  return count == 0 ? 0.0 : exact_molecular_mass(mol) / count;
}

double molecular_weight(const QvChem::QvMolBase& mol) {
  const double hydrogen = QvChem::QvGetAverageWeight(1);
  double weight = 0.0;
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol)) {
    weight += WeightOf(*atom);
    if (atom->GetAtomicNum() != 1) weight += implicit_hydrogen_count(*atom) * hydrogen;
  }
  return weight;
}

double heavy_atom_molecular_weight(const QvChem::QvMolBase& mol) {
  double weight = 0.0;
  // Hydrogens are left out whether they are atoms or counts, even when they carry an isotope.
  for (const QvChem::QvAtomBase* atom : molecule_atoms(mol))
    if (atom->GetAtomicNum() != 1) weight += WeightOf(*atom);
  return weight;
}

double round_to_hundredths(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace QvFP
