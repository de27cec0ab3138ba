// The Kallisto-compatible atom and bond descriptor columns ("kallisto-1.0.10"): schemas, the
// per-molecule row assembly, one-molecule batch makers and the two batch sources that compute
// the rows of many molecules in parallel.
//
// CalculateBatch reads the molecules on worker threads through const operations: the molecules
// must not be changed by anyone while the call runs. Its output does not depend on the thread
// count. Molecules above kKallistoMaxChargeAtoms atoms get their charge-derived values
// ("eeq", "alp", "vdw_*" and every Sterimol value) missing instead of an hours-long solve.

#ifndef QV_FP_SOURCES_KALLISTO_SOURCES_H
#define QV_FP_SOURCES_KALLISTO_SOURCES_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/sources/atom_bond_batches.h"

namespace QvFP {

std::shared_ptr<const DescriptorSchema> build_kallisto_atom_schema();
std::shared_ptr<const DescriptorSchema> build_kallisto_bond_schema();
// Built once per process; every call returns the same schema object.
std::shared_ptr<const DescriptorSchema> KallistoAtomDescriptorSchema();
std::shared_ptr<const DescriptorSchema> KallistoBondDescriptorSchema();
std::vector<std::string> KallistoAtomColumnNames();
std::vector<std::string> KallistoBondColumnNames();

// Rows of one molecule. A molecule that cannot be used gives a block without rows.
AtomDescriptorRows compute_kallisto_atom_descriptors(const QvChem::QvMolBase& mol,
                                                     std::optional<int> total_charge);
// Each acyclic bond twice, once per direction; always for a total charge of 0.
BondDescriptorRows compute_kallisto_bond_descriptors(const QvChem::QvMolBase& mol);

AtomDescriptorBatch MakeKallistoAtomDescriptorBatch(const QvChem::QvMolBase& mol,
                                                    std::optional<int> total_charge = {});
BondDescriptorBatch MakeKallistoBondDescriptorBatch(const QvChem::QvMolBase& mol);

class KallistoAtomDescriptorSource {
 public:
  // Empty: the sum of the atoms' formal charges.
  std::optional<int> total_charge;

  // num_threads 0: the hardware thread count.
  AtomDescriptorBatch CalculateBatch(const std::vector<const QvChem::QvMolBase*>& mols) const;
  AtomDescriptorBatch CalculateBatch(const std::vector<const QvChem::QvMolBase*>& mols,
                                     std::size_t num_threads) const;
};

class KallistoBondDescriptorSource {
 public:
  BondDescriptorBatch CalculateBatch(const std::vector<const QvChem::QvMolBase*>& mols) const;
  BondDescriptorBatch CalculateBatch(const std::vector<const QvChem::QvMolBase*>& mols,
                                     std::size_t num_threads) const;
};

}  // namespace QvFP

#endif
