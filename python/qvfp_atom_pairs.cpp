// The topological Atom Pair and Topological Torsions families of _qvfp: their option
// records, the Atom Pair stage profile, the reusable generators and the one-shot functions.
// The setters store any value of a field's type; the generators and functions check them.

#include "fp/core/atom_pair.h"
#include "fp/core/topological_torsions.h"
#include "python/qvfp_generators.h"
#include "python/qvfp_methods.h"

namespace QvFPMethods {

namespace {

using QvFP::AtomPairGenerationProfile;
using QvFP::AtomPairOptions;
using QvFP::TopologicalTorsionsOptions;
using QvPy::field;

// Both option records have a count_bounds field, and one constant keeps their type text the same.
// It is a FixedText because a string literal cannot itself be a template argument, while an object
// holding the characters can.
constexpr auto kCountBoundsText =
    QvPy::FixedText("std::vector< std::uint32_t,std::allocator< std::uint32_t > > *");

// Three tables are joined: the option and profile records, the entries GeneratorEntries makes for
// the generator, and the one-shot functions. In a field entry the member pointer, the name and the
// type text are separate arguments, so a change to a member's type or name in the C++ record has
// to be carried into the strings by hand. The stage profiler goes through the same
// GenerationFunction helper as the fingerprint functions and therefore takes the same
// AtomPairOptions.
constexpr auto kAtomPairEntries = QvPy::JoinEntries(
    QvPy::Table(
        field<&AtomPairOptions::min_distance, "min_distance", "std::uint32_t">(),
        field<&AtomPairOptions::max_distance, "max_distance", "std::uint32_t">(),
        field<&AtomPairOptions::num_bits, "num_bits", "std::uint32_t">(),
        field<&AtomPairOptions::use_chirality, "use_chirality", "bool">(),
        field<&AtomPairOptions::use_2d, "use_2d", "bool">(),
        field<&AtomPairOptions::count_simulation, "count_simulation", "bool">(),
        field<&AtomPairOptions::count_bounds, "count_bounds", kCountBoundsText>(),
        QvPy::ctor<AtomPairOptions>(),
        QvPy::class_entries<AtomPairOptions>(),
        field<&AtomPairGenerationProfile::molecule_preparation_seconds, "molecule_preparation_seconds",
              "double">(),
        field<&AtomPairGenerationProfile::graph_seconds, "graph_seconds", "double">(),
        field<&AtomPairGenerationProfile::atom_code_seconds, "atom_code_seconds", "double">(),
        field<&AtomPairGenerationProfile::distance_seconds, "distance_seconds", "double">(),
        field<&AtomPairGenerationProfile::pair_enumeration_seconds, "pair_enumeration_seconds",
              "double">(),
        field<&AtomPairGenerationProfile::bit_folding_seconds, "bit_folding_seconds", "double">(),
        field<&AtomPairGenerationProfile::atom_count, "atom_count", "std::uint32_t">(),
        field<&AtomPairGenerationProfile::event_count, "event_count", "std::uint32_t">(),
        field<&AtomPairGenerationProfile::on_bit_count, "on_bit_count", "std::uint32_t">(),
        QvPy::method<"TotalSeconds", &AtomPairGenerationProfile::TotalSeconds>(),
        QvPy::ctor<AtomPairGenerationProfile>(),
        QvPy::class_entries<AtomPairGenerationProfile>()),
    GeneratorEntries<QvFP::AtomPairGenerator, AtomPairOptions>(),
    QvPy::Table(
        GenerationFunction<"MakeAtomPairFingerprint", &QvFP::MakeAtomPairFingerprint, AtomPairOptions>(),
        GenerationFunction<"MakeAtomPairCountFingerprint", &QvFP::MakeAtomPairCountFingerprint,
                           AtomPairOptions>(),
        GenerationFunction<"MakeAtomPairSparseFingerprint", &QvFP::MakeAtomPairSparseFingerprint,
                           AtomPairOptions>(),
        GenerationFunction<"MakeAtomPairSparseCountFingerprint",
                           &QvFP::MakeAtomPairSparseCountFingerprint, AtomPairOptions>(),
        GenerationFunction<"_ProfileAtomPairFingerprintStages",
                           &QvFP::ProfileAtomPairFingerprintStages, AtomPairOptions>()));

// Fixes the options type, so that an entry below gives only its Python name and its function.
// Function is an auto template parameter, which needs a name that resolves to one function: an
// overloaded one would not compile without a cast.
template <QvPy::FixedText Name, auto Function>
constexpr auto TorsionsFunction() {
  // The result becomes part of a constexpr table, so all of this has to be computable at compile
  // time.
  return GenerationFunction<Name, Function, TopologicalTorsionsOptions>();
}

// Laid out like the Atom Pair table, but without a profile record or profiling function. The
// options have torsion_atom_count where Atom Pair has its two distance limits, and there is no
// use_2d. The four functions cover the dense, count, sparse and sparse count forms; a new form
// needs an entry here as well as its C++ function.
constexpr auto kTorsionsEntries = QvPy::JoinEntries(
    QvPy::Table(
        field<&TopologicalTorsionsOptions::torsion_atom_count, "torsion_atom_count", "std::uint32_t">(),
        field<&TopologicalTorsionsOptions::num_bits, "num_bits", "std::uint32_t">(),
        field<&TopologicalTorsionsOptions::use_chirality, "use_chirality", "bool">(),
        field<&TopologicalTorsionsOptions::count_simulation, "count_simulation", "bool">(),
        field<&TopologicalTorsionsOptions::count_bounds, "count_bounds", kCountBoundsText>(),
        QvPy::ctor<TopologicalTorsionsOptions>(),
        QvPy::class_entries<TopologicalTorsionsOptions>()),
    GeneratorEntries<QvFP::TopologicalTorsionsGenerator, TopologicalTorsionsOptions>(),
    QvPy::Table(
        TorsionsFunction<"MakeTopologicalTorsionsFingerprint", &QvFP::MakeTopologicalTorsionsFingerprint>(),
        TorsionsFunction<"MakeTopologicalTorsionsCountFingerprint",
                         &QvFP::MakeTopologicalTorsionsCountFingerprint>(),
        TorsionsFunction<"MakeTopologicalTorsionsSparseFingerprint",
                         &QvFP::MakeTopologicalTorsionsSparseFingerprint>(),
        TorsionsFunction<"MakeTopologicalTorsionsSparseCountFingerprint",
                         &QvFP::MakeTopologicalTorsionsSparseCountFingerprint>()));

// Joined into one flat table, since the function below can hand out only a single contiguous span.
// Entries added to either family's table are picked up here without further change.
constexpr auto kEntries = QvPy::JoinEntries(kAtomPairEntries, kTorsionsEntries);

}  // namespace

// Returns a view, not a copy; kEntries is a namespace-scope constant, so the view may be kept for
// the life of the module.
std::span<const QvPy::Entry> AtomPairAndTorsionsEntries() { return kEntries; }

}  // namespace QvFPMethods
