/*
 * Finds out which inputs a molecule can supply and hands them, with the requested columns, to the
 * group registry, which computes the row. The call without a context makes one for itself and uses
 * that context's molecule; the others pass on the caller's molecule and context.
 */
#include "fp/mordred/mordred_descriptor_source.h"

#include <memory>

#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_group_registry.h"

namespace QvFP {

bool has_coordinates_of_dimension(const QvChem::QvMolBase& mol, unsigned dimension) {
  if (mol.NumAtoms() == 0 || mol.GetDimension() != dimension) return false;
  // The iterator is owned here, so the early return below frees it too.
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    double x = 0, y = 0, z = 0;
    if (!mol.GetCoords(atoms->Target(), x, y, z)) return false;
  }
  return true;
}

DescriptorPrerequisites mordred_available_prerequisites(const QvChem::QvMolBase& mol) {
  DescriptorPrerequisites available = kDescriptorPrerequisiteGraph;
  // The dimension must match exactly, so a molecule gets at most one of the two bits: 3D
  // coordinates do not stand in for 2D ones.
  if (has_coordinates_of_dimension(mol, 2)) available |= kDescriptorPrerequisiteCoordinates2D;
  if (has_coordinates_of_dimension(mol, 3)) available |= kDescriptorPrerequisiteCoordinates3D;
  return available;
}

DescriptorSet MakeMordredDescriptors(const QvChem::QvMolBase& mol, ComputeContext& context,
                                     const ColumnRequest& request) {
  return mordred_group_registry().Compute(mol, context, request,
                                          mordred_available_prerequisites(mol));
}

DescriptorSet MakeMordredDescriptors(const QvChem::QvMolBase& mol) {
  ComputeContext context(mol);
  // Passing the context's molecule, not mol, keeps the groups and the context on the same atoms.
  return MakeMordredDescriptors(context.Molecule(), context, ColumnRequest::All());
}

DescriptorSchemaPtr MordredDescriptorSource::Schema() const { return MordredDescriptorSchema(); }

DescriptorSet MordredDescriptorSource::ComputeWithContext(const QvChem::QvMolBase& mol,
                                                          ComputeContext& context,
                                                          const ColumnRequest& request) const {
  return MakeMordredDescriptors(mol, context, request);
}

DescriptorSet MordredDescriptorSource::Compute(const QvChem::QvMolBase& mol) const {
  return MakeMordredDescriptors(mol);
}

}  // namespace QvFP
