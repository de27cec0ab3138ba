#include "python/qvfp_methods.h"

namespace QvFPMethods {

namespace {

constexpr std::span<const QvPy::Entry> kGroups[] = {
    {},  // the fingerprint, descriptor, metric and sequence groups are added here
};

constexpr const char* kOrder[] = {
#include "python/qvfp_method_order.inc"
    nullptr,
};

constexpr QvPy::DocEntry kDocs[] = {
#include "python/qvfp_docs.inc"
    {nullptr, nullptr},
};

}  // namespace

std::span<const std::span<const QvPy::Entry>> Groups() { return kGroups; }
// The arrays end with a null row so that they are never empty; it is not part of them.
std::span<const char* const> Order() { return std::span(kOrder).first(std::size(kOrder) - 1); }
std::span<const QvPy::DocEntry> Docs() { return std::span(kDocs).first(std::size(kDocs) - 1); }

}  // namespace QvFPMethods
