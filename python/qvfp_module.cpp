// The _qvfp extension module: its definition, its one execution step, its integer
// constants and the read-only globals under `cvar`.

#include <cstdint>
#include <vector>

#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"
#include "python/runtime/runtime.h"
#include "python/runtime/varlink.h"

namespace {

using QvPy::IntConstant;

// Made before the variable link exists, in this order.
constexpr IntConstant kLeadingConstants[] = {
    {"QVFP_VERSION_MAJOR", 0},
    {"QVFP_VERSION_MINOR", 3},
    {"QVFP_VERSION_PATCH", 0},
    {"FingerprintValueType_Binary", 0},
    {"FingerprintValueType_Counted", 1},
    {"DescriptorValueKind_Bool", 0},
    {"DescriptorValueKind_Int", 1},
    {"DescriptorValueKind_Float", 2},
    {"DescriptorValueKind_String", 3},
    {"DescriptorValueKind_FloatVector", 4},
    {"DescriptorValueKind_IntVector", 5},
    {"DescriptorValueKind_FloatMatrix", 6},
    {"DescriptorValueKind_IntMatrix", 7},
    {"DescriptorValueKind_CountedStringKeys", 8},
    {"DescriptorValueKind_CountedIntegerKeys", 9},
    {"DescriptorValueKind_CountedFloatKeys", 10},
    {"DescriptorValueKind_DenseBinaryFingerprint", 11},
    {"DescriptorValueKind_SparseBinaryFingerprint", 12},
    {"DescriptorValueKind_DenseCountFingerprint", 13},
    {"DescriptorValueKind_SparseCountFingerprint", 14},
};

constexpr IntConstant kTrailingConstants[] = {
    {"DescriptorValueType_Integer", 0},
    {"DescriptorValueType_Float", 1},
    {"DescriptorValueType_String", 2},
    {"DescriptorComparisonMode_CountOverlap", 0},
    {"DescriptorComparisonMode_ExactCount", 1},
    {"DescriptorComparisonMode_Presence", 2},
    {"MetricName_Euclidean", 0},
    {"MetricName_Manhattan", 1},
    {"MetricName_Chebyshev", 2},
    {"MetricName_Minkowski", 3},
    {"MetricName_StandardizedEuclidean", 4},
    {"MetricName_Mahalanobis", 5},
    {"MetricName_Haversine", 6},
    {"MetricName_Hamming", 7},
    {"MetricName_Canberra", 8},
    {"MetricName_BrayCurtis", 9},
    {"MetricName_Jaccard", 10},
    {"MetricName_Matching", 11},
    {"MetricName_Dice", 12},
    {"MetricName_Kulsinski", 13},
    {"MetricName_RogersTanimoto", 14},
    {"MetricName_RussellRao", 15},
    {"MetricName_SokalMichener", 16},
    {"MetricName_SokalSneath", 17},
    {"MetricName_Tanimoto", 18},
    {"MetricName_Tversky", 19},
    {"MetricType_Distance", 0},
    {"MetricType_Similarity", 1},
    {"MetricSpace_Real", 0},
    {"MetricSpace_Integer", 1},
    {"MetricSpace_Boolean", 2},
    {"DescriptorMissingPolicy_Propagate", 0},
    {"DescriptorMissingPolicy_Ignore", 1},
};

// The descriptor prerequisite bit sets. They mirror the descriptor model's constants; the
// rows below point at those once the descriptor library defines them.
constexpr std::uint32_t kDescriptorPrerequisiteNone = 0;
constexpr std::uint32_t kDescriptorPrerequisiteGraph = 1;
constexpr std::uint32_t kDescriptorPrerequisiteCoordinates2D = 2;
constexpr std::uint32_t kDescriptorPrerequisiteCoordinates3D = 4;
constexpr std::uint32_t kDescriptorPrerequisiteAll = 0xFFFFFFFFu;
constexpr std::uint32_t kTopologicalAtomPairPrerequisites = 1;
constexpr std::uint32_t kDistanceAtomPairPrerequisites = 5;
constexpr std::uint32_t kTopologicalTorsionsPrerequisites = 1;

constexpr QvPy::GlobalDef kGlobals[] = {
    QvPy::global<"kDescriptorPrerequisiteNone", &kDescriptorPrerequisiteNone>(),
    QvPy::global<"kDescriptorPrerequisiteGraph", &kDescriptorPrerequisiteGraph>(),
    QvPy::global<"kDescriptorPrerequisiteCoordinates2D", &kDescriptorPrerequisiteCoordinates2D>(),
    QvPy::global<"kDescriptorPrerequisiteCoordinates3D", &kDescriptorPrerequisiteCoordinates3D>(),
    QvPy::global<"kDescriptorPrerequisiteAll", &kDescriptorPrerequisiteAll>(),
    QvPy::global<"kTopologicalAtomPairPrerequisites", &kTopologicalAtomPairPrerequisites>(),
    QvPy::global<"kDistanceAtomPairPrerequisites", &kDistanceAtomPairPrerequisites>(),
    QvPy::global<"kTopologicalTorsionsPrerequisites", &kTopologicalTorsionsPrerequisites>(),
};

// Runs once per import; everything it makes the first time is reused by a later import.
int py_module_exec(PyObject* module) {
  if (!QvPy::py_module_start()) return -1;
  const IntConstant disown[] = {{"SHARED_PTR_DISOWN", 0}};
  if (!QvPy::py_add_constants(module, disown)) return -1;
  if (!QvPy::py_make_container_name()) return -1;
  if (!QvPy::py_add_constants(module, kLeadingConstants)) return -1;

  bool created = false;
  PyObject* cvar = QvPy::py_varlink_object(&created);
  if (cvar == nullptr || PyModule_AddObjectRef(module, "cvar", cvar) != 0) return -1;

  if (!QvPy::py_add_constants(module, kTrailingConstants)) return -1;
  // The variable link outlives a re-import: its globals are added once.
  if (created && !QvPy::py_add_globals(cvar, kGlobals)) return -1;
  return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(py_module_exec)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvfp", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvfp() {
  static std::vector<PyMethodDef> methods;
  QvPy::ModuleTables tables{QvFPMethods::Groups(), QvFPMethods::Order(), QvFPMethods::Docs(), {}};
  tables.runtime.types = QvFPTypes::kTypes;
  tables.runtime.typeCount = QvFPTypes::kTypeCount;
  tables.runtime.casts = QvFPTypes::kCasts;
  tables.runtime.castCount = QvFPTypes::kCastCount;
  return QvPy::py_module_init(kModule, methods, tables);
}
