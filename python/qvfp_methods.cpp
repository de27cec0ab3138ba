#include "python/qvfp_methods.h"

#include <iterator>  // std::size

namespace QvFPMethods {

namespace {

constexpr const char* kOrder[] = {
#include "python/qvfp_method_order.inc"
    nullptr,
};

constexpr QvPy::DocEntry kDocs[] = {
#include "python/qvfp_docs.inc"
    {nullptr, nullptr},
};

}  // namespace

// Built on first use, when every binding file's tables exist.
std::span<const std::span<const QvPy::Entry>> Groups() {
  static const std::span<const QvPy::Entry> groups[] = {
      SequenceEntries(),
      SequenceIteratorEntries(),
      FingerprintEntries(),
      ProvenanceEntries(),
      MorganEntries(),
      BatchEntries(),
      AtomPairAndTorsionsEntries(),
      ComparisonEntries(),
      ClassicConversionEntries(),
      DescriptorValueEntries(),
      DescriptorSchemaEntries(),
      DescriptorSetEntries(),
      DescriptorFunctionEntries(),
      MetricEntries(),
      DescriptorBatchEntries(),
      KernelEntries(),
      NumericKernelEntries(),
      DescriptorSourceEntries(),
      AtomBondBatchEntries(),
  };
  return groups;
}

// The arrays end with a null row so that they are never empty; it is not part of them.
std::span<const char* const> Order() { return std::span(kOrder).first(std::size(kOrder) - 1); }
std::span<const QvPy::DocEntry> Docs() { return std::span(kDocs).first(std::size(kDocs) - 1); }

}  // namespace QvFPMethods
