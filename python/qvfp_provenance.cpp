// Bit provenance in _qvfp: bit environments, mapping sets and annotation sets, and the four
// Morgan results that pair a fingerprint with its mapping set. Queries and result accessors
// hand out copies, so nothing returned here refers into a set or a result.

#include <cstdint>
#include <vector>

#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvFP::QvFPMappingSet;
using QvPy::arg;
using QvPy::ctor;
using QvPy::method;

using Environment = QvFP::QvFPBitEnvironment;
// Both constructors share the one Python name new_QvFPBitEnvironment, so the arguments of a call
// pick the form: none, or two 32-bit unsigned numbers. The two accessors take no argument beyond
// the object, and the list binds no setter for either value.
constexpr auto kEnvironmentEntries = QvPy::Table(
    QvPy::overload<"new_QvFPBitEnvironment">(
        ctor<Environment>(),
        ctor<Environment, std::uint32_t, std::uint32_t>(arg<"std::uint32_t">(),
                                                        arg<"std::uint32_t">())),
    method<"AtomId", &Environment::AtomId>(),
    method<"Radius", &Environment::Radius>(),
    QvPy::class_entries<Environment>());

using Annotations = QvFP::QvFPAnnotationSet;
// Labels are filed under a 64-bit bit number, so SetBitLabel and BitLabel must be given the same
// number to meet.
constexpr auto kAnnotationEntries = QvPy::Table(
    ctor<Annotations>(),
    method<"SetBitLabel", &Annotations::SetBitLabel>(arg<"std::uint64_t">(), arg<"std::string">()),
    method<"BitLabel", &Annotations::BitLabel>(arg<"std::uint64_t">()),
    QvPy::class_entries<Annotations>());

// Apart from the constructor, the methods listed by name here take a std::size_t first; where a
// bit is named, it follows as a 64-bit number. The atom ids and the radii of a bit's environments
// come from two separate queries, not as environment objects.
constexpr auto kMappingEntries = QvPy::Table(
    ctor<QvFPMappingSet>(),
    method<"AddAtomMapping", &QvFPMappingSet::AddAtomMapping>(
        arg<"std::size_t">(), arg<"std::uint64_t">(),
        arg<"std::vector< std::uint32_t,std::allocator< std::uint32_t > >">()),
    method<"AddEnvironmentMapping", &QvFPMappingSet::AddEnvironmentMapping>(
        arg<"std::size_t">(), arg<"std::uint64_t">(), arg<"std::uint32_t">(),
        arg<"std::uint32_t">()),
    method<"AtomsForBit", &QvFPMappingSet::AtomsForBit>(arg<"std::size_t">(),
                                                        arg<"std::uint64_t">()),
    method<"EnvironmentAtomIdsForBit", &QvFPMappingSet::EnvironmentAtomIdsForBit>(
        arg<"std::size_t">(), arg<"std::uint64_t">()),
    method<"EnvironmentRadiiForBit", &QvFPMappingSet::EnvironmentRadiiForBit>(
        arg<"std::size_t">(), arg<"std::uint64_t">()),
    method<"BitIds", &QvFPMappingSet::BitIds>(arg<"std::size_t">()),
    method<"BitIds32", &QvFPMappingSet::BitIds32>(arg<"std::size_t">()),
    QvPy::class_entries<QvFPMappingSet>());

// The four results differ only in the fingerprint they hold.
template <class Result, class Fingerprint, QvPy::FixedText FingerprintText>
constexpr auto ResultEntries() {
  // The entry name is joined at compile time: "new_" followed by the pyname of Result.
  // FingerprintText is given apart from Fingerprint and nothing here checks one against the other,
  // so a new instantiation must spell both alike.
  return QvPy::Table(
      QvPy::overload<QvPy::FixedText("new_") + QvPy::ClassTraits<Result>::pyname>(
          ctor<Result>(), ctor<Result, Fingerprint, QvFPMappingSet>(
                              arg<FingerprintText>(), arg<"QvFP::QvFPMappingSet">())),
      QvPy::inherited<Result, "Fingerprint", &Result::Fingerprint>(),
      QvPy::inherited<Result, "Mapping", &Result::Mapping>(),
      QvPy::class_entries<Result>());
}

// The last two rows hold the same fingerprint type, yet their entries stay apart because the names
// derive from Result. A table left out of this join is not returned by ProvenanceEntries.
constexpr auto kEntries = QvPy::JoinEntries(
    kEnvironmentEntries, kAnnotationEntries, kMappingEntries,
    ResultEntries<QvFP::MorganFingerprintResult, QvFP::QvFP, "QvFP::QvFP">(),
    ResultEntries<QvFP::MorganSparseFingerprintResult, QvFP::QvFPSparse, "QvFP::QvFPSparse">(),
    ResultEntries<QvFP::MorganCountFingerprintResult, QvFP::QvFPCount, "QvFP::QvFPCount">(),
    ResultEntries<QvFP::MorganSparseCountFingerprintResult, QvFP::QvFPCount,
                  "QvFP::QvFPCount">());

}  // namespace

// The span views a constant table with static storage, so it stays valid for the whole run and the
// caller frees nothing.
std::span<const QvPy::Entry> ProvenanceEntries() { return kEntries; }

}  // namespace QvFPMethods
