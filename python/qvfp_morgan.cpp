// The Morgan family of _qvfp: its option record, its stage profile, the reusable generator
// and the one-shot functions. The setters store any value of a field's type; the generator
// and the Morgan functions check the options.

#include "fp/core/morgan_generator.h"
#include "python/qvfp_generators.h"
#include "python/qvfp_methods.h"

namespace QvFPMethods {

namespace {

using QvFP::MorganGenerationProfile;
using QvFP::MorganOptions;
using QvPy::field;

// The constructor is listed without arguments, so Python makes a record first and then sets its
// fields one at a time. A record can therefore pass through combinations that the generator would
// refuse. The type texts are written by hand and must follow the members' C++ types: two 32-bit
// numbers, seven flags and one vector.
constexpr auto kOptionsEntries = QvPy::Table(
    field<&MorganOptions::radius, "radius", "std::uint32_t">(),
    field<&MorganOptions::num_bits, "num_bits", "std::uint32_t">(),
    field<&MorganOptions::use_chirality, "use_chirality", "bool">(),
    field<&MorganOptions::use_features, "use_features", "bool">(),
    field<&MorganOptions::use_bond_types, "use_bond_types", "bool">(),
    field<&MorganOptions::only_nonzero_invariants, "only_nonzero_invariants", "bool">(),
    field<&MorganOptions::include_ring_membership, "include_ring_membership", "bool">(),
    field<&MorganOptions::include_redundant_environments, "include_redundant_environments",
          "bool">(),
    field<&MorganOptions::count_simulation, "count_simulation", "bool">(),
    // A view of the record's own vector, kept alive by it: appending changes the options.
    field<&MorganOptions::count_bounds, "count_bounds",
          "std::vector< std::uint32_t,std::allocator< std::uint32_t > > *">(),
    QvPy::ctor<MorganOptions>(),
    QvPy::class_entries<MorganOptions>());

// Six stage times as doubles and four counters as 32-bit integers. TotalSeconds is bound as a
// method, so Python calls it with parentheses, while the other values read as attributes.
constexpr auto kProfileEntries = QvPy::Table(
    field<&MorganGenerationProfile::graph_seconds, "graph_seconds", "double">(),
    field<&MorganGenerationProfile::invariant_seconds, "invariant_seconds", "double">(),
    field<&MorganGenerationProfile::radius_zero_seconds, "radius_zero_seconds", "double">(),
    field<&MorganGenerationProfile::neighborhood_seconds, "neighborhood_seconds", "double">(),
    field<&MorganGenerationProfile::duplicate_seconds, "duplicate_seconds", "double">(),
    field<&MorganGenerationProfile::bit_folding_seconds, "bit_folding_seconds", "double">(),
    field<&MorganGenerationProfile::atom_count, "atom_count", "std::uint32_t">(),
    field<&MorganGenerationProfile::bond_count, "bond_count", "std::uint32_t">(),
    field<&MorganGenerationProfile::event_count, "event_count", "std::uint32_t">(),
    field<&MorganGenerationProfile::on_bit_count, "on_bit_count", "std::uint32_t">(),
    QvPy::method<"TotalSeconds", &MorganGenerationProfile::TotalSeconds>(),
    QvPy::ctor<MorganGenerationProfile>(),
    QvPy::class_entries<MorganGenerationProfile>());

// Fixes the options type for the one-shot functions below. Function is auto because their return
// types differ; its type is deduced from the address, so a library function that became overloaded
// would need a cast to one signature.
template <QvPy::FixedText Name, auto Function>
constexpr auto MorganFunction() {
  return GenerationFunction<Name, Function, MorganOptions>();
}

// The class entries and the one-shot functions share MorganOptions, so one record serves both. The
// functions cover four result forms, each with and without a mapping, plus the stage profile. That
// last one gets a leading underscore in Python, the usual mark of a private name, which its C++
// name does not have.
constexpr auto kGeneratorEntries = QvPy::JoinEntries(
    GeneratorEntries<QvFP::MorganGenerator, MorganOptions>(),
    QvPy::Table(
        MorganFunction<"MakeMorganFingerprint", &QvFP::MakeMorganFingerprint>(),
        MorganFunction<"MakeMorganFingerprintWithMapping", &QvFP::MakeMorganFingerprintWithMapping>(),
        MorganFunction<"MakeMorganCountFingerprint", &QvFP::MakeMorganCountFingerprint>(),
        MorganFunction<"MakeMorganCountFingerprintWithMapping",
                       &QvFP::MakeMorganCountFingerprintWithMapping>(),
        MorganFunction<"MakeMorganSparseCountFingerprint", &QvFP::MakeMorganSparseCountFingerprint>(),
        MorganFunction<"MakeMorganSparseCountFingerprintWithMapping",
                       &QvFP::MakeMorganSparseCountFingerprintWithMapping>(),
        MorganFunction<"MakeMorganSparseFingerprint", &QvFP::MakeMorganSparseFingerprint>(),
        MorganFunction<"MakeMorganSparseFingerprintWithMapping",
                       &QvFP::MakeMorganSparseFingerprintWithMapping>(),
        MorganFunction<"_ProfileMorganFingerprintStages", &QvFP::ProfileMorganFingerprintStages>()));

// Three joined tables, so an entry added to one of them reaches the module without a change here.
constexpr auto kEntries = QvPy::JoinEntries(kOptionsEntries, kProfileEntries, kGeneratorEntries);

}  // namespace

// Refers to the static kEntries, so the span does not dangle.
std::span<const QvPy::Entry> MorganEntries() { return kEntries; }

}  // namespace QvFPMethods
