// The one-molecule descriptor functions of _qvfp, the full schemas of the Mordred- and
// RDKit-compatible sources, and the prerequisite arithmetic. The Make functions run without
// the interpreter lock: the molecule is marked in use and the options are copied first.

#include "fp/descriptors/atom_pair_torsion_descriptors.h"
#include "fp/descriptors/morgan_descriptors.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using QvPy::arg;

// Binds library functions to Python names in one constant table. Each entry joins a name, a
// function pointer and the type text of its arguments, and the accessor at the end hands the table
// out as a span; nothing is computed here. The molecule functions release the lock, while the
// schema and prerequisite functions lack the NoGil policy and keep it.
constexpr auto kMolecule = QvPy::FixedText("QvChem::QvMolBase const &");

// Select spells out the one-argument signature, because the bare name of an overloaded function
// cannot serve as a template argument. An options object in a NoGil entry needs Snapshot: without
// the copy, Python code on another thread could change it during the calculation. The prerequisite
// functions take two values of one type, so only their position tells them apart.
constexpr auto kEntries = QvPy::Table(
    QvPy::def<"MakeMordredDescriptors",
              QvPy::Select<QvFP::DescriptorSet (*)(const QvChem::QvMolBase&)>(
                  &QvFP::MakeMordredDescriptors),
              QvPy::NoGil>(arg<kMolecule>()),
    QvPy::def<"MakeRDKitDescriptors",
              QvPy::Select<QvFP::DescriptorSet (*)(const QvChem::QvMolBase&)>(
                  &QvFP::MakeRDKitDescriptors),
              QvPy::NoGil>(arg<kMolecule>()),
    QvPy::def<"MakeMorganDescriptors", &QvFP::MakeMorganDescriptors, QvPy::NoGil>(
        arg<kMolecule>(), arg<"QvFP::MorganOptions const &", QvPy::Snapshot>()),
    QvPy::def<"MakeAtomPairDescriptors", &QvFP::MakeAtomPairDescriptors, QvPy::NoGil>(
        arg<kMolecule>(), arg<"QvFP::AtomPairOptions const &", QvPy::Snapshot>()),
    QvPy::def<"MakeTopologicalTorsionsDescriptors", &QvFP::MakeTopologicalTorsionsDescriptors,
              QvPy::NoGil>(arg<kMolecule>(),
                           arg<"QvFP::TopologicalTorsionsOptions const &", QvPy::Snapshot>()),
    QvPy::def<"MordredDescriptorSchema", &QvFP::MordredDescriptorSchema>(),
    QvPy::def<"RDKitDescriptorSchema", &QvFP::RDKitDescriptorSchema>(),
    QvPy::def<"DescriptorPrerequisitesSatisfied", &QvFP::DescriptorPrerequisitesSatisfied>(
        arg<"QvFP::DescriptorPrerequisites">(), arg<"QvFP::DescriptorPrerequisites">()),
    QvPy::def<"MissingDescriptorPrerequisites", &QvFP::MissingDescriptorPrerequisites>(
        arg<"QvFP::DescriptorPrerequisites">(), arg<"QvFP::DescriptorPrerequisites">()));

}  // namespace

std::span<const QvPy::Entry> DescriptorFunctionEntries() { return kEntries; }

}  // namespace QvFPMethods
