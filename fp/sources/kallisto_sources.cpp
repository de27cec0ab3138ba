/*
 * Produces the atom and bond descriptor tables for single molecules and for batches. A molecule is
 * first turned into a working form; the atom path fills eight columns from it, while the bond path
 * derives radii and evaluates both directions of each bond outside rings. Quantities that could
 * not be computed become missing values or an empty table, depending on the case. Batch calls
 * check their pointers, compute the molecules in parallel and append the results in input order,
 * all against schemas that are built once and shared.
 */
#include "fp/sources/kallisto_sources.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "chem/model/mol_handles.h"
#include "chem/perception/rings.h"
#include "fp/descriptors/molecule_walk.h"
#include "fp/descriptors/range_runner.h"
#include "fp/sources/kallisto_d4.h"
#include "fp/sources/kallisto_eeq.h"
#include "fp/sources/kallisto_molecule.h"
#include "fp/sources/kallisto_sterimol.h"

namespace QvFP {

namespace {

struct ColumnText {
  const char* name;
  const char* units;
  const char* description;
};

// The order is a contract: compute_kallisto_atom_descriptors pushes its results in this same
// sequence, and nothing matches them by name. A new column must be added at the same place in
// both.
constexpr ColumnText kAtomColumns[] = {
    {"cn_erf", "", "Error-function coordination number"},
    {"cn_cov", "", "Covalent coordination number (electronegativity-weighted)"},
    {"cn_exp", "", "Exponential coordination number"},
    {"prox", "", "Proximity shell difference (scale 2-3)"},
    {"eeq", "e", "EEQ atomic partial charge (electronegativity equilibration)"},
    {"alp", "Bohr^3", "Atomic polarizability (charge-dependent, D4 method)"},
    {"vdw_rahm", "Bohr", "van der Waals radius (Rahm parameters)"},
    {"vdw_truhlar", "Bohr", "van der Waals radius (Truhlar parameters)"},
};

// Must follow the order of the three values returned by sterimol_parameters, which are stored by
// position.
constexpr ColumnText kBondColumns[] = {
    {"sterimol_L", "Bohr", "Sterimol L: maximum projection along bond axis + vdW"},
    {"sterimol_B1", "Bohr", "Sterimol B1: minimum perpendicular radius"},
    {"sterimol_B5", "Bohr", "Sterimol B5: maximum perpendicular radius"},
};

// N is deduced from the array, so the schema grows with the table without a separate count. All
// columns are declared as floats that require 3D coordinates.
template <std::size_t N>
std::shared_ptr<const DescriptorSchema> BuildSchema(const ColumnText (&columns)[N]) {
  std::vector<DescriptorDefinition> definitions;
  definitions.reserve(N);
  for (const ColumnText& column : columns) {
    DescriptorDefinition definition;
    definition.name = column.name;
    definition.value_kind = DescriptorValueKind::Float;
    definition.group = "kallisto";
    definition.source_name = "kallisto";
    definition.source_type = "geometric";
    definition.source_version = "kallisto-1.0.10";
    definition.units = column.units;
    definition.description = column.description;
    definition.prerequisites = kDescriptorPrerequisiteCoordinates3D;
    definitions.push_back(std::move(definition));
  }
  return std::make_shared<const DescriptorSchema>(std::move(definitions));
}

std::vector<std::string> ColumnNames(const DescriptorSchema& schema) {
  std::vector<std::string> names;
  names.reserve(schema.Size());
  for (std::size_t i = 0; i < schema.Size(); ++i) names.push_back(schema.Definition(i).name);
  return names;
}

// A vector of any length other than n, in practice the empty one of a failed calculation, becomes
// a column of n missing values. The table thus keeps its shape when, for example, only the charges
// fail.
std::vector<std::optional<double>> PresentOrMissing(const std::vector<double>& values,
                                                    std::size_t n) {
  std::vector<std::optional<double>> column(n);
  if (values.size() == n)
    for (std::size_t i = 0; i < n; ++i) column[i] = values[i];
  return column;
}

// Runs over the whole list before any work starts, so one null pointer rejects the batch and the
// workers can dereference freely.
void CheckPointers(const std::vector<const QvChem::QvMolBase*>& mols, const char* message) {
  for (const QvChem::QvMolBase* mol : mols)
    if (!mol) throw std::invalid_argument(message);
}

// Every molecule has its own slot in blocks, so workers write without a lock and the finishing
// order does not matter. Slots start as empty tables of the schema.
template <class Batch, class Rows, class Compute>
Batch CalculateInParallel(const std::vector<const QvChem::QvMolBase*>& mols,
                          const std::shared_ptr<const DescriptorSchema>& schema,
                          std::size_t numThreads, const Compute& compute) {
  std::vector<Rows> blocks(mols.size(), Rows::Empty(schema));
  run_parallel_range(0, mols.size(), 1, numThreads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) blocks[i] = compute(*mols[i]);
  });
  Batch batch = Batch::Empty(schema);
  // Merging runs on the calling thread after the parallel part and in input order. A molecule
  // without rows is appended as well, so it keeps its place in the batch.
  for (const Rows& block : blocks) batch.AppendMolecule(block);
  return batch;
}

}  // namespace

std::shared_ptr<const DescriptorSchema> build_kallisto_atom_schema() {
  return BuildSchema(kAtomColumns);
}

std::shared_ptr<const DescriptorSchema> build_kallisto_bond_schema() {
  return BuildSchema(kBondColumns);
}

// The function-local static is initialised once, even when several threads arrive together, and
// later calls share that object. The build functions above create a new schema on each call.
std::shared_ptr<const DescriptorSchema> KallistoAtomDescriptorSchema() {
  static const std::shared_ptr<const DescriptorSchema> schema = build_kallisto_atom_schema();
  return schema;
}

std::shared_ptr<const DescriptorSchema> KallistoBondDescriptorSchema() {
  static const std::shared_ptr<const DescriptorSchema> schema = build_kallisto_bond_schema();
  return schema;
}

std::vector<std::string> KallistoAtomColumnNames() {
  return ColumnNames(*KallistoAtomDescriptorSchema());
}

std::vector<std::string> KallistoBondColumnNames() {
  return ColumnNames(*KallistoBondDescriptorSchema());
}

// An unusable form gives a table without rows. A usable one gives a row for each atom, with single
// columns missing where a calculation failed. Above kKallistoMaxChargeAtoms the last four columns
// are missing, while the coordination numbers and the proximity shell remain.
AtomDescriptorRows compute_kallisto_atom_descriptors(const QvChem::QvMolBase& mol,
                                                     std::optional<int> total_charge) {
  std::shared_ptr<const DescriptorSchema> schema = KallistoAtomDescriptorSchema();
  KallistoMolecule form = build_kallisto_molecule(mol, total_charge);
  if (!form.usable) return AtomDescriptorRows::Empty(std::move(schema));
  const std::size_t n = form.atomic_numbers.size();
  std::vector<std::vector<double>> results;
  results.reserve(8);
  results.push_back(kallisto_coordination_numbers(form, "erf"));
  // Fetched through the cache rather than computed directly, so EEQCharges below reuses it.
  results.push_back(form.CovalentCoordinationNumbers());  // kept for the charge model
  results.push_back(kallisto_coordination_numbers(form, "exp"));
  results.push_back(kallisto_proximity_shells(form, {2, 3}));
  results.push_back(form.EEQCharges());
  // Computed once and passed to both radius calls, which differ only in the element factors.
  const std::vector<double> polarizabilities = kallisto_d4_polarizabilities(form);
  results.push_back(polarizabilities);
  results.push_back(
      van_der_waals_radii_from_polarizabilities(form.atomic_numbers, polarizabilities, "rahm"));
  results.push_back(
      van_der_waals_radii_from_polarizabilities(form.atomic_numbers, polarizabilities, "truhlar"));
  std::vector<std::vector<std::optional<double>>> columns;
  columns.reserve(results.size());
  for (const std::vector<double>& values : results) columns.push_back(PresentOrMissing(values, n));
  return AtomDescriptorRows(std::move(schema), form.atom_indices, std::move(columns));
}

// Each bond outside rings yields two rows, one per direction, because the parameters depend on
// which atom comes first. Ethane with explicit hydrogens has 7 bonds and so gives 14 rows.
BondDescriptorRows compute_kallisto_bond_descriptors(const QvChem::QvMolBase& mol) {
  std::shared_ptr<const DescriptorSchema> schema = KallistoBondDescriptorSchema();
  // The total charge is fixed at 0 and formal charges are not summed. For a charged molecule these
  // radii can therefore differ from the vdw_rahm column of the atom table, which uses the summed
  // charge by default.
  KallistoMolecule form = build_kallisto_molecule(mol, 0);
  if (!form.usable) return BondDescriptorRows::Empty(std::move(schema));
  const std::size_t n = form.atomic_numbers.size();
  const std::vector<double> radii = van_der_waals_radii_from_polarizabilities(form, "rahm");
  // Too large for the charge model: the rows are listed, their values missing.
  const bool valuesMissing = radii.empty() && n > kKallistoMaxChargeAtoms;
  // Radii that are missing for another reason than size give no rows at all.
  if (radii.empty() && !valuesMissing) return BondDescriptorRows::Empty(std::move(schema));

  // Ring perception works on a copy, as the input is const. The result is needed below, where ring
  // bonds are skipped.
  QvChem::QvGraphMol copy(mol);
  QvChem::QvPerceiveRings(copy.Get());
  if (copy->NumAtoms() != n) return BondDescriptorRows::Empty(std::move(schema));
  // Atom index in the copy -> position in the working form (the copy keeps the atom order).
  const std::vector<unsigned> positions = atom_positions(copy.Get(), molecule_atoms(copy.Get()));

  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::vector<std::optional<double>>> columns(3);
  // Pairs and the three columns must grow together, one entry each per call. The arguments are
  // positions in the form, while the stored pair holds the molecule's own atom indices.
  const auto addRow = [&](std::size_t from, std::size_t to) {
    pairs.emplace_back(form.atom_indices[from], form.atom_indices[to]);
    if (valuesMissing) {
      for (auto& column : columns) column.emplace_back();
      return;
    }
    // The three values stand or fall together: one non-finite value makes the whole row missing.
    const std::array<double, 3> values = sterimol_parameters(form.coordinates, radii, from, to);
    const bool finite =
        std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
    for (std::size_t c = 0; c < 3; ++c)
      columns[c].push_back(finite ? std::optional<double>(values[c]) : std::nullopt);
  };
  for (const QvChem::QvBondBase* bond : molecule_bonds(copy.Get())) {
    if (bond->IsInRing()) continue;
    const unsigned begin = bond->GetBgnIdx(), end = bond->GetEndIdx();
    // Both checks guard array access: first the bond's atom indices into positions, then the
    // positions found there into the form's arrays. A bond that fails either is left out.
    if (begin >= positions.size() || end >= positions.size()) continue;
    const unsigned o = positions[begin], v = positions[end];
    if (o >= n || v >= n) continue;
    addRow(o, v);
    addRow(v, o);
  }
  return BondDescriptorRows(std::move(schema), std::move(pairs), std::move(columns));
}

AtomDescriptorBatch MakeKallistoAtomDescriptorBatch(const QvChem::QvMolBase& mol,
                                                    std::optional<int> total_charge) {
  AtomDescriptorBatch batch = AtomDescriptorBatch::Empty(KallistoAtomDescriptorSchema());
  batch.AppendMolecule(compute_kallisto_atom_descriptors(mol, total_charge));
  return batch;
}

BondDescriptorBatch MakeKallistoBondDescriptorBatch(const QvChem::QvMolBase& mol) {
  BondDescriptorBatch batch = BondDescriptorBatch::Empty(KallistoBondDescriptorSchema());
  batch.AppendMolecule(compute_kallisto_bond_descriptors(mol));
  return batch;
}

AtomDescriptorBatch KallistoAtomDescriptorSource::CalculateBatch(
    const std::vector<const QvChem::QvMolBase*>& mols) const {
  // Passes a thread count of 0 on to run_parallel_range, which decides how to read it.
  return CalculateBatch(mols, 0);
}

AtomDescriptorBatch KallistoAtomDescriptorSource::CalculateBatch(
    const std::vector<const QvChem::QvMolBase*>& mols, std::size_t num_threads) const {
  CheckPointers(mols,
                "KallistoAtomDescriptorSource::CalculateBatch molecule pointers must not be null.");
  // Copied so that the lambda holds the value itself and not a pointer to this source. A set
  // charge applies to every molecule of the batch; an unset one lets each molecule sum its own
  // formal charges.
  const std::optional<int> charge = total_charge;
  return CalculateInParallel<AtomDescriptorBatch, AtomDescriptorRows>(
      mols, KallistoAtomDescriptorSchema(), num_threads,
      [charge](const QvChem::QvMolBase& mol) { return compute_kallisto_atom_descriptors(mol, charge); });
}

BondDescriptorBatch KallistoBondDescriptorSource::CalculateBatch(
    const std::vector<const QvChem::QvMolBase*>& mols) const {
  return CalculateBatch(mols, 0);
}

BondDescriptorBatch KallistoBondDescriptorSource::CalculateBatch(
    const std::vector<const QvChem::QvMolBase*>& mols, std::size_t num_threads) const {
  CheckPointers(mols,
                "KallistoBondDescriptorSource::CalculateBatch molecule pointers must not be null.");
  // No charge is passed here, since the bond calculation fixes its own.
  return CalculateInParallel<BondDescriptorBatch, BondDescriptorRows>(
      mols, KallistoBondDescriptorSchema(), num_threads,
      [](const QvChem::QvMolBase& mol) { return compute_kallisto_bond_descriptors(mol); });
}

}  // namespace QvFP
