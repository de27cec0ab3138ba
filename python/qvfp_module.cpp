// The _qvfp extension module: its definition, its one execution step, its integer
// constants and the read-only globals under `cvar`.

#include <cstdint>
#include <vector>

#include "fp/descriptors/atom_pair_torsion_descriptors.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/descriptors/descriptor_schema.h"
#include "fp/descriptors/metric.h"
#include "fp/descriptors/metric_evaluation.h"
#include "fp/descriptors/numeric_row_distance.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"
#include "python/runtime/runtime.h"
#include "python/runtime/varlink.h"

namespace {

using QvPy::IntConstant;

// The codes of the library's enumerations, so the constants cannot drift from them.
template <class E>
constexpr long long Code(E value) {
  // The explicit cast is needed for scoped enumerations, which do not convert to integers by
  // themselves. Being constexpr, it lets the tables below be compile-time constants.
  return static_cast<long long>(value);
}

// Made before the variable link exists, in this order.
constexpr IntConstant kLeadingConstants[] = {
    {"QVFP_VERSION_MAJOR", 0},
    {"QVFP_VERSION_MINOR", 3},
    {"QVFP_VERSION_PATCH", 0},
    {"FingerprintValueType_Binary", Code(QvFP::FingerprintValueType::Binary)},
    {"FingerprintValueType_Counted", Code(QvFP::FingerprintValueType::Counted)},
    {"DescriptorValueKind_Bool", Code(QvFP::DescriptorValueKind::Bool)},
    {"DescriptorValueKind_Int", Code(QvFP::DescriptorValueKind::Int)},
    {"DescriptorValueKind_Float", Code(QvFP::DescriptorValueKind::Float)},
    {"DescriptorValueKind_String", Code(QvFP::DescriptorValueKind::String)},
    {"DescriptorValueKind_FloatVector", Code(QvFP::DescriptorValueKind::FloatVector)},
    {"DescriptorValueKind_IntVector", Code(QvFP::DescriptorValueKind::IntVector)},
    {"DescriptorValueKind_FloatMatrix", Code(QvFP::DescriptorValueKind::FloatMatrix)},
    {"DescriptorValueKind_IntMatrix", Code(QvFP::DescriptorValueKind::IntMatrix)},
    {"DescriptorValueKind_CountedStringKeys", Code(QvFP::DescriptorValueKind::CountedStringKeys)},
    {"DescriptorValueKind_CountedIntegerKeys", Code(QvFP::DescriptorValueKind::CountedIntegerKeys)},
    {"DescriptorValueKind_CountedFloatKeys", Code(QvFP::DescriptorValueKind::CountedFloatKeys)},
    {"DescriptorValueKind_DenseBinaryFingerprint", Code(QvFP::DescriptorValueKind::DenseBinaryFingerprint)},
    {"DescriptorValueKind_SparseBinaryFingerprint", Code(QvFP::DescriptorValueKind::SparseBinaryFingerprint)},
    {"DescriptorValueKind_DenseCountFingerprint", Code(QvFP::DescriptorValueKind::DenseCountFingerprint)},
    {"DescriptorValueKind_SparseCountFingerprint", Code(QvFP::DescriptorValueKind::SparseCountFingerprint)},
};

// Added after cvar is in the module. The twenty MetricName rows match the factories bound in
// qvfp_metrics.cpp one for one, so a new metric needs a row in both places. DescriptorValueType
// here is a different enumeration from the DescriptorValueKind of the leading table, although both
// have a Float and a String.
constexpr IntConstant kTrailingConstants[] = {
    {"DescriptorValueType_Integer", Code(QvFP::DescriptorValueType::Integer)},
    {"DescriptorValueType_Float", Code(QvFP::DescriptorValueType::Float)},
    {"DescriptorValueType_String", Code(QvFP::DescriptorValueType::String)},
    {"DescriptorComparisonMode_CountOverlap", Code(QvFP::DescriptorComparisonMode::CountOverlap)},
    {"DescriptorComparisonMode_ExactCount", Code(QvFP::DescriptorComparisonMode::ExactCount)},
    {"DescriptorComparisonMode_Presence", Code(QvFP::DescriptorComparisonMode::Presence)},
    {"MetricName_Euclidean", Code(QvFP::MetricName::Euclidean)},
    {"MetricName_Manhattan", Code(QvFP::MetricName::Manhattan)},
    {"MetricName_Chebyshev", Code(QvFP::MetricName::Chebyshev)},
    {"MetricName_Minkowski", Code(QvFP::MetricName::Minkowski)},
    {"MetricName_StandardizedEuclidean", Code(QvFP::MetricName::StandardizedEuclidean)},
    {"MetricName_Mahalanobis", Code(QvFP::MetricName::Mahalanobis)},
    {"MetricName_Haversine", Code(QvFP::MetricName::Haversine)},
    {"MetricName_Hamming", Code(QvFP::MetricName::Hamming)},
    {"MetricName_Canberra", Code(QvFP::MetricName::Canberra)},
    {"MetricName_BrayCurtis", Code(QvFP::MetricName::BrayCurtis)},
    {"MetricName_Jaccard", Code(QvFP::MetricName::Jaccard)},
    {"MetricName_Matching", Code(QvFP::MetricName::Matching)},
    {"MetricName_Dice", Code(QvFP::MetricName::Dice)},
    {"MetricName_Kulsinski", Code(QvFP::MetricName::Kulsinski)},
    {"MetricName_RogersTanimoto", Code(QvFP::MetricName::RogersTanimoto)},
    {"MetricName_RussellRao", Code(QvFP::MetricName::RussellRao)},
    {"MetricName_SokalMichener", Code(QvFP::MetricName::SokalMichener)},
    {"MetricName_SokalSneath", Code(QvFP::MetricName::SokalSneath)},
    {"MetricName_Tanimoto", Code(QvFP::MetricName::Tanimoto)},
    {"MetricName_Tversky", Code(QvFP::MetricName::Tversky)},
    {"MetricType_Distance", Code(QvFP::MetricType::Distance)},
    {"MetricType_Similarity", Code(QvFP::MetricType::Similarity)},
    {"MetricSpace_Real", Code(QvFP::MetricSpace::Real)},
    {"MetricSpace_Integer", Code(QvFP::MetricSpace::Integer)},
    {"MetricSpace_Boolean", Code(QvFP::MetricSpace::Boolean)},
    {"DescriptorMissingPolicy_Propagate", Code(QvFP::DescriptorMissingPolicy::Propagate)},
    {"DescriptorMissingPolicy_Ignore", Code(QvFP::DescriptorMissingPolicy::Ignore)},
};

// Each row is built from the address of the library's own object, so no value is repeated here.
// These names become attributes of cvar, not of the module itself.
constexpr QvPy::GlobalDef kGlobals[] = {
    QvPy::global<"kDescriptorPrerequisiteNone", &QvFP::kDescriptorPrerequisiteNone>(),
    QvPy::global<"kDescriptorPrerequisiteGraph", &QvFP::kDescriptorPrerequisiteGraph>(),
    QvPy::global<"kDescriptorPrerequisiteCoordinates2D", &QvFP::kDescriptorPrerequisiteCoordinates2D>(),
    QvPy::global<"kDescriptorPrerequisiteCoordinates3D", &QvFP::kDescriptorPrerequisiteCoordinates3D>(),
    QvPy::global<"kDescriptorPrerequisiteAll", &QvFP::kDescriptorPrerequisiteAll>(),
    QvPy::global<"kTopologicalAtomPairPrerequisites", &QvFP::kTopologicalAtomPairPrerequisites>(),
    QvPy::global<"kDistanceAtomPairPrerequisites", &QvFP::kDistanceAtomPairPrerequisites>(),
    QvPy::global<"kTopologicalTorsionsPrerequisites", &QvFP::kTopologicalTorsionsPrerequisites>(),
};

// Runs once per import; everything it makes the first time is reused by a later import.
int py_module_exec(PyObject* module) {
  // The steps run in a fixed order, and the first one that fails ends the function with -1, which
  // makes CPython fail the import. CPython expects an exception to be set by then, so a step must
  // set one before it reports failure.
  if (!QvPy::py_module_start()) return -1;
  // An array of one, since py_add_constants takes a table. It stays apart from kLeadingConstants
  // because the container name is made between the two.
  const IntConstant disown[] = {{"SHARED_PTR_DISOWN", 0}};
  if (!QvPy::py_add_constants(module, disown)) return -1;
  if (!QvPy::py_make_container_name()) return -1;
  if (!QvPy::py_add_constants(module, kLeadingConstants)) return -1;
  // Unlike the constant calls around it, this step is not given the module.
  if (!QvFPMethods::AddDescriptorDestroyFunctions()) return -1;

  // Set by py_varlink_object when it makes the link rather than finding the one from an earlier
  // import; it decides below whether the globals are still to be added.
  bool created = false;
  PyObject* cvar = QvPy::py_varlink_object(&created);
  // The null test comes first, so a failed link never reaches PyModule_AddObjectRef. That call
  // takes a reference of its own and leaves the caller's alone; cvar is treated as borrowed here
  // and is not released.
  if (cvar == nullptr || PyModule_AddObjectRef(module, "cvar", cvar) != 0) return -1;

  // Added on every run, whatever created says: the constants belong to this module object, while
  // the globals belong to the shared link.
  if (!QvPy::py_add_constants(module, kTrailingConstants)) return -1;
  // The variable link outlives a re-import: its globals are added once.
  if (created && !QvPy::py_add_globals(cvar, kGlobals)) return -1;
  return 0;
}

// The Py_mod_exec slot makes this a module with multi-phase initialization: CPython creates the
// module object and then calls py_module_exec on it. The zero row ends the list.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(py_module_exec)},
    {0, nullptr},
};

// The size 0 means no per-module state; a negative size is not allowed together with slots. The
// method field is null because the method table is assembled at run time in PyInit__qvfp. The
// definition is not const, since CPython writes to it.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvfp", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

// The symbol must be PyInit_ followed by the module name: PyInit_ and _qvfp give the two
// underscores. This function just gathers the tables; constants and cvar come later, when CPython
// runs the exec slot.
PyMODINIT_FUNC PyInit__qvfp() {
  // Static because function objects keep pointers to their PyMethodDef rows, so the storage must
  // outlive this call and must not be resized once the module uses it.
  static std::vector<PyMethodDef> methods;
  // The first call of Groups() builds the array of entry groups here. The empty braces leave the
  // runtime part to the assignments below.
  QvPy::ModuleTables tables{QvFPMethods::Groups(), QvFPMethods::Order(), QvFPMethods::Docs(), {}};
  // Each table travels as a pointer with a separate count, so the two must be changed together:
  // kTypes with kTypeCount, kCasts with kCastCount.
  tables.runtime.types = QvFPTypes::kTypes;
  tables.runtime.typeCount = QvFPTypes::kTypeCount;
  tables.runtime.casts = QvFPTypes::kCasts;
  tables.runtime.castCount = QvFPTypes::kCastCount;
  return QvPy::py_module_init(kModule, methods, tables);
}
