// The library values that the element sequence classes of _qvfp hold, as the sequence
// conversions see them. Light enough for any binding unit, and for test extensions that
// convert sequences of these values without the module's type table.

#ifndef QV_PYTHON_QVFP_SEQUENCES_H
#define QV_PYTHON_QVFP_SEQUENCES_H

#include "fp/core/dense_fingerprint.h"
#include "fp/core/sparse_fingerprint.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/descriptor_set.h"
#include "python/runtime/conversions.h"

// The library values the element classes hold: the name a failed item reports and the
// display form their records are found by.
#define QVFP_SEQUENCE_ELEMENT(Name)                                                   \
  template <>                                                                         \
  struct QvPy::VectorElement<QvFP::Name> {                                            \
    static constexpr const char* kItemError = "::QvFP::" #Name;                       \
    static constexpr const char* kRecordKey = "::QvFP::" #Name " *";                  \
    static constexpr const char* kDisplay =                                           \
        "std::vector<::QvFP::" #Name ",std::allocator< QvFP::" #Name " > > *";        \
  }
QVFP_SEQUENCE_ELEMENT(QvFP);
QVFP_SEQUENCE_ELEMENT(QvFPCount);
QVFP_SEQUENCE_ELEMENT(QvFPSparse);
QVFP_SEQUENCE_ELEMENT(DescriptorSet);
QVFP_SEQUENCE_ELEMENT(DescriptorSourceEntry);
#undef QVFP_SEQUENCE_ELEMENT

#endif
