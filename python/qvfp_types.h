// The type table of _qvfp: the index of each registry type, and the classes bound so far.
// A class gets its QVPY_CLASS line here when its bindings land.

#ifndef QV_PYTHON_QVFP_TYPES_H
#define QV_PYTHON_QVFP_TYPES_H

#include <cstddef>

#include "chem/model/mol_base.h"
#include "fp/core/dense_fingerprint.h"
#include "python/runtime/binding.h"

namespace QvFPTypes {

enum : unsigned {
#define QVFP_TYPE(name, display) name,
#include "python/qvfp_types.inc"
#undef QVFP_TYPE
  kTypeCount
};

extern const QvPy::TypeDesc kTypes[kTypeCount];
extern const QvPy::CastDesc kCasts[];
extern const std::size_t kCastCount;

}  // namespace QvFPTypes

QVPY_CLASS(QvChem::QvMolBase, "QvChem::QvMolBase", "QvMolBase",
           QvFPTypes::_p_QvChem__QvMolBase);
QVPY_CLASS(QvFP::QvFP, "QvFP::QvFP", "_NativeQvFP", QvFPTypes::_p_QvFP__QvFP);

#endif
