/*
 * Computes a fixed row of whole-molecule properties and describes its columns. One table drives
 * the schema, and an enum in the same order gives the positions at which ComputeWithContext stores
 * values. Only requested columns are computed. Masses, atom counts and the sp3 fraction read the
 * input molecule, while the polar, aromatic ring and rotatable bond columns read the context's
 * perceived copy, fetched on first use and shared between them; XLogP uses whichever of the two
 * fits.
 */
#include "fp/sources/property_source.h"

#include <cstdint>

#include "chem/model/mol_handles.h"
#include "chem/perception/aromaticity.h"
#include "foundation/version.h"
#include "fp/descriptors/molecular_mass.h"
#include "fp/sources/property_calculators.h"
#include "fp/sources/tpsa_hbond.h"
#include "fp/sources/xlogp.h"

namespace QvFP {

namespace {

struct PropertyColumn {
  const char* name;
  DescriptorValueKind kind;
  const char* canonical_id;
};

// The position of a row here is its column number. A column added, removed or moved must change
// the enum below in the same way, or values land under the wrong name.
constexpr PropertyColumn kPropertyColumns[] = {
    {"MolecularWeight", DescriptorValueKind::Float, "quantity:exact_molecular_weight"},
    {"AverageMolecularWeight", DescriptorValueKind::Float, "quantity:average_molecular_weight"},
    {"HeavyAtomCount", DescriptorValueKind::Int, "quantity:heavy_atom_count"},
    {"TotalAtomCount", DescriptorValueKind::Int, "quantity:total_atom_count"},
    {"TopologicalPSA", DescriptorValueKind::Float, "quantity:topological_psa"},
    {"LipinskiHBD", DescriptorValueKind::Int, "quantity:num_hbond_donors_lipinski"},
    {"HBA", DescriptorValueKind::Int, "quantity:num_hbond_acceptors"},
    {"XLogP", DescriptorValueKind::Float, ""},
    {"FractionCsp3", DescriptorValueKind::Float, ""},
    {"AromaticRingCount", DescriptorValueKind::Int, ""},
    {"RotatableBondCount", DescriptorValueKind::Int, ""},
};

// Column positions in kPropertyColumns.
enum : std::size_t {
  kMolecularWeight,
  kAverageMolecularWeight,
  kHeavyAtomCount,
  kTotalAtomCount,
  kTopologicalPSA,
  kLipinskiHBD,
  kHBA,
  kXLogP,
  kFractionCsp3,
  kAromaticRingCount,
  kRotatableBondCount,
};

// Adds the definitions in table order, which is what lets the enum values serve as schema
// positions.
DescriptorSchemaPtr MakePropertySchema() {
  DescriptorSchemaBuilder builder;
  const std::string version = QvSystem::QvGetVersionString();
  for (const PropertyColumn& column : kPropertyColumns) {
    DescriptorDefinition definition;
    definition.name = column.name;
    definition.value_kind = column.kind;
    definition.group = "trelvan:properties";
    definition.source_name = "Trelvan";
    definition.source_version = version;
    definition.prerequisites = kDescriptorPrerequisiteNone;
    definition.canonical_id = column.canonical_id;
    builder.Add(std::move(definition));
  }
  return builder.Build();
}

// XLogP wants model-2 aromaticity and hybridization. The context's perceived copy is exactly
// the copy XLogP would make when its aromaticity is model 2, so it is used as it is; otherwise
// (the input came with another model) XLogP perceives on its own copy of the working molecule.
const QvChem::QvMolBase& XLogPMolecule(const QvChem::QvMolBase& working,
                                       const QvChem::QvMolBase& perceived) {
  const bool ready = perceived.HasPerceived(QvChem::QvPerceived::Aromaticity) &&
                     QvChem::QvGetAromaticityModel(perceived) == 2 &&
                     perceived.HasPerceived(QvChem::QvPerceived::Hybridization);
  return ready ? perceived : working;
}

}  // namespace

DescriptorSchemaPtr build_property_schema() {
  static const DescriptorSchemaPtr schema = MakePropertySchema();
  return schema;
}

// Looks the column up by name in the given schema, for callers that do not know the positions used
// inside ComputeWithContext.
bool property_column_requested(const ColumnRequest& request, const DescriptorSchema& schema,
                               const std::string& name) {
  return request.Includes(schema.IndexOf(name));
}

DescriptorSchemaPtr TrelvanPropertyDescriptorSource::Schema() const {
  return build_property_schema();
}

DescriptorSet TrelvanPropertyDescriptorSource::ComputeWithContext(
    const QvChem::QvMolBase& mol, ComputeContext& context, const ColumnRequest& request) const {
  const DescriptorSchemaPtr schema = Schema();
  DescriptorSetBuilder builder(schema, kDescriptorPrerequisiteAll);
  // The built-in table and the schema list the columns in the same order.
  const auto requested = [&](std::size_t column) { return request.Includes(column); };
  const QvChem::QvMolBase* perceived = nullptr;
  // Fetches the perceived copy at most once per row, so a request for masses alone never asks the
  // context for it. The pointer also tells the XLogP step below whether an earlier column already
  // needed the copy.
  const auto perceivedMolecule = [&]() -> const QvChem::QvMolBase& {
    if (!perceived) perceived = &context.PerceivedMolecule().Get();
    return *perceived;
  };

  if (requested(kMolecularWeight))
    builder.Set(kMolecularWeight, DescriptorValue::Float(exact_molecular_mass(mol)));
  if (requested(kAverageMolecularWeight))
    builder.Set(kAverageMolecularWeight, DescriptorValue::Float(average_atomic_mass(mol)));
  if (requested(kHeavyAtomCount))
    builder.Set(kHeavyAtomCount, DescriptorValue::Int(count_heavy_atoms(mol)));
  if (requested(kTotalAtomCount))
    builder.Set(kTotalAtomCount, DescriptorValue::Int(count_atoms_with_hydrogens(mol)));
  // The three polar columns share one perceived molecule; each is still computed only if it was
  // asked for.
  if (requested(kTopologicalPSA) || requested(kLipinskiHBD) || requested(kHBA)) {
    const QvChem::QvMolBase& polar = perceivedMolecule();
    if (requested(kTopologicalPSA)) {
      float psa = 0.0f;
      QvComputeTopologicalPSA(polar, psa, nullptr, true);
      // Widening a float to double exposes its rounding error: 37.3f becomes about 37.2999992.
      // Rounding to hundredths brings back 37.3.
      builder.Set(kTopologicalPSA,
                  DescriptorValue::Float(round_to_hundredths(static_cast<double>(psa))));
    }
    if (requested(kLipinskiHBD))
      builder.Set(kLipinskiHBD, DescriptorValue::Int(QvCountLipinskiDonors(polar)));
    if (requested(kHBA)) builder.Set(kHBA, DescriptorValue::Int(QvCountHBondAcceptors(polar)));
  }
  if (requested(kXLogP)) {
    // The perceived copy serves XLogP only when the row needs it anyway.
    const bool sharePerceived = perceived || requested(kAromaticRingCount) ||
                                requested(kRotatableBondCount);
    // When XLogP is the only column that could use the perceived copy, it gets the input molecule
    // and the copy is not requested. The conditional matters: perceivedMolecule() runs only on the
    // sharing branch.
    const QvChem::QvMolBase& target =
        sharePerceived ? XLogPMolecule(mol, perceivedMolecule()) : mol;
    float xlogp = 0.0f;
    // On failure the column stays unset, so the initial 0 is not mistaken for a computed value.
    if (QvComputeXLogP(target, xlogp, nullptr))
      builder.Set(kXLogP, DescriptorValue::Float(static_cast<double>(xlogp)));
  }
  // Needs only elements and connection counts, so the input molecule will do. Without carbon the
  // stored value is NaN.
  if (requested(kFractionCsp3))
    builder.Set(kFractionCsp3,
                DescriptorValue::Float(static_cast<double>(QvComputeFractionCsp3(mol))));
  // The count trusts the aromatic flags it finds, hence the perceived copy and not the input
  // molecule.
  if (requested(kAromaticRingCount))
    builder.Set(kAromaticRingCount,
                DescriptorValue::Int(QvCountAromaticRings(perceivedMolecule())));
  // Ring flexibility is left out: cyclohexane counts 0 here, where passing true would give 2.
  if (requested(kRotatableBondCount))
    builder.Set(kRotatableBondCount,
                DescriptorValue::Int(QvCountRotatableBonds(perceivedMolecule(), false)));
  return std::move(builder).Build();
}

}  // namespace QvFP
