// The method table of _qvfp: its entry groups (one per binding file), the global order of
// the entries, and their docstrings.
//
// A binding file (qvfp_fingerprints.cpp, say) declares its entries as
//     constexpr auto kEntries = QvPy::Table(...);
// and gives them out through a function declared here,
//     std::span<const QvPy::Entry> FingerprintEntries() { return kEntries; }
// which Groups() in qvfp_methods.cpp lists. Each entry's name goes into
// qvfp_method_order.inc at its place in the module's order, and each docstring into
// qvfp_docs.inc. The import fails with SystemError when a name is defined twice, or is
// missing from the order or present there without an entry.

#ifndef QV_PYTHON_QVFP_METHODS_H
#define QV_PYTHON_QVFP_METHODS_H

#include <span>

#include "python/runtime/method_table.h"

namespace QvFPMethods {

std::span<const std::span<const QvPy::Entry>> Groups();
std::span<const char* const> Order();
std::span<const QvPy::DocEntry> Docs();

// The groups of the binding files go here.
std::span<const QvPy::Entry> SequenceEntries();     // qvfp_sequences.cpp
std::span<const QvPy::Entry> SequenceIteratorEntries();  // qvfp_sequence_iterators.cpp
std::span<const QvPy::Entry> FingerprintEntries();  // qvfp_fingerprints.cpp
std::span<const QvPy::Entry> ProvenanceEntries();   // qvfp_provenance.cpp
std::span<const QvPy::Entry> MorganEntries();       // qvfp_morgan.cpp
std::span<const QvPy::Entry> BatchEntries();        // qvfp_batches.cpp
std::span<const QvPy::Entry> AtomPairAndTorsionsEntries();  // qvfp_atom_pairs.cpp
std::span<const QvPy::Entry> ClassicConversionEntries();  // qvfp_classic.cpp
std::span<const QvPy::Entry> ComparisonEntries();  // qvfp_compare.cpp
std::span<const QvPy::Entry> DescriptorValueEntries();     // qvfp_descriptor_values.cpp
std::span<const QvPy::Entry> DescriptorSchemaEntries();    // qvfp_descriptor_schemas.cpp
std::span<const QvPy::Entry> DescriptorSetEntries();       // qvfp_descriptor_sets.cpp
std::span<const QvPy::Entry> DescriptorFunctionEntries();  // qvfp_descriptor_functions.cpp
std::span<const QvPy::Entry> MetricEntries();              // qvfp_metrics.cpp
std::span<const QvPy::Entry> DescriptorBatchEntries();     // qvfp_descriptor_batches.cpp
std::span<const QvPy::Entry> KernelEntries();              // qvfp_kernels.cpp
std::span<const QvPy::Entry> NumericKernelEntries();       // qvfp_numeric_kernels.cpp
std::span<const QvPy::Entry> DescriptorSourceEntries();    // qvfp_descriptor_sources.cpp
std::span<const QvPy::Entry> AtomBondBatchEntries();       // qvfp_atom_bond_batches.cpp
// Destroy functions of the descriptor types that have no Python class; false on failure.
bool AddDescriptorDestroyFunctions();

}  // namespace QvFPMethods

#endif
