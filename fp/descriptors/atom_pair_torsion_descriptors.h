// The one-row descriptor forms of the Atom Pair and Topological Torsions fingerprints: a single
// column of counted key texts, with the schema and key/count provenance that describe it.
// This header only names the descriptor model's types; its users include
// fp/descriptors/descriptor_set.h themselves.

#ifndef QV_FP_DESCRIPTORS_ATOM_PAIR_TORSION_DESCRIPTORS_H
#define QV_FP_DESCRIPTORS_ATOM_PAIR_TORSION_DESCRIPTORS_H

#include <cstdint>
#include <memory>

#include "chem/model/mol_base.h"
#include "fp/core/atom_pair.h"
#include "fp/core/topological_torsions.h"

namespace QvFP {

class DescriptorSchema;
class DescriptorSet;
struct DescriptorSpec;

// Prerequisite bits (the descriptor model's DescriptorPrerequisites): Graph, and Graph with
// 3D coordinates for the distance variant, which nothing produces.
inline constexpr std::uint32_t kTopologicalAtomPairPrerequisites = 1;
inline constexpr std::uint32_t kDistanceAtomPairPrerequisites = 5;
inline constexpr std::uint32_t kTopologicalTorsionsPrerequisites = 1;

// Value type String, source "QvFP"; parameters end ";output=descriptors".
DescriptorSpec atom_pair_descriptor_spec(const AtomPairOptions& options);
// One column "atom_pair" of counted string keys, built anew at every call.
std::shared_ptr<const DescriptorSchema> atom_pair_descriptor_schema(const AtomPairOptions& options);
// A row whose "atom_pair" keys are "lo_distance_hi" atom-code texts.
DescriptorSet MakeAtomPairDescriptors(const QvChem::QvMolBase& mol, const AtomPairOptions& options);

DescriptorSpec topological_torsions_descriptor_spec(const TopologicalTorsionsOptions& options);
// One column "topological_torsions" of counted string keys, built anew at every call.
std::shared_ptr<const DescriptorSchema> topological_torsions_descriptor_schema(
    const TopologicalTorsionsOptions& options);
// A row whose "topological_torsions" keys are the paths' position codes joined by "_".
DescriptorSet MakeTopologicalTorsionsDescriptors(const QvChem::QvMolBase& mol,
                                                 const TopologicalTorsionsOptions& options);

}  // namespace QvFP

#endif
