// The type table of _qvfp: the index of each registry type, and the classes bound so far.
// A class gets its QVPY_CLASS line here when its bindings land.

#ifndef QV_PYTHON_QVFP_TYPES_H
#define QV_PYTHON_QVFP_TYPES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chem/model/mol_base.h"
#include "fp/core/bit_mapping.h"
#include "fp/core/dense_fingerprint.h"
#include "fp/core/fingerprint_batch.h"
#include "fp/core/fingerprint_spec.h"
#include "fp/core/morgan_options.h"
#include "fp/core/sparse_fingerprint.h"
#include "fp/descriptors/column_statistics.h"
#include "fp/descriptors/descriptor_batch.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/descriptor_set.h"
#include "fp/descriptors/metric.h"
#include "fp/descriptors/numeric_kernels.h"
#include "fp/descriptors/range_runner.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/sources/atom_bond_batches.h"
#include "fp/sources/property_source.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "python/qvfp_sequences.h"
#include "python/runtime/binding.h"

namespace QvFP {
// Declarations are enough here, because a QVPY_CLASS line only uses the type as a template
// argument. A unit that instantiates constructors, delete entries or by-value arguments for one of
// these classes needs its full definition first.
class MorganGenerator;
struct AtomPairOptions;
struct AtomPairGenerationProfile;
class AtomPairGenerator;
struct TopologicalTorsionsOptions;
class TopologicalTorsionsGenerator;
}

namespace QvFPTypes {

// Each enumerator is the position of its record in kTypes. Both are expanded from one list in one
// order, so the third row is 2 here and kTypes[2] there. Inserting a row shifts the later ones in
// both, and units compiled with the old numbers have to be rebuilt.
enum : unsigned {
// Keeps just the name of a row; qvfp_types.cpp expands the same list with a QVFP_TYPE that also
// keeps the display text, which is why the macro is undefined again after the include.
#define QVFP_TYPE(name, display) name,
#include "python/qvfp_types.inc"
#undef QVFP_TYPE
  // Has to stay after the include: coming after the last row makes it the row count, so three rows
  // are numbered 0 to 2 and this is 3.
  kTypeCount
};

// Without extern, a const object at namespace scope would be private to qvfp_types.cpp; that file
// includes this header, so its definitions get external linkage.
extern const QvPy::TypeDesc kTypes[kTypeCount];
// The bound is left open, so sizeof cannot measure the array through this declaration and a loop
// over it needs kCastCount.
extern const QvPy::CastDesc kCasts[];
// Derived from the size of kCasts where it is defined, so an added row is counted without another
// edit; the three source rows give 3.
extern const std::size_t kCastCount;

}  // namespace QvFPTypes

// These lines stay at global scope because each specialises QvPy::ClassTraits by its qualified
// name, and a type can have one such line only. An entry that uses a class must come after its
// line, or the unbound primary template is picked. The index is resolved each time type() is
// called, not when the class is declared.
QVPY_CLASS(QvChem::QvMolBase, "QvChem::QvMolBase", "QvMolBase",
           QvFPTypes::_p_QvChem__QvMolBase);

// Descriptor rows and calculator entries, the elements of two sequence classes.
QVPY_CLASS(QvFP::DescriptorSet, "QvFP::DescriptorSet", "_NativeDescriptorSet",
           QvFPTypes::_p_QvFP__DescriptorSet);
// The type has two registrations that serve different ends: this one binds a single entry as a
// class, while QVFP_SEQUENCE_ELEMENT gives the sequence conversions the names they use for it as
// an item.
QVPY_CLASS(QvFP::DescriptorSourceEntry, "QvFP::DescriptorSourceEntry", "DescriptorSourceEntry",
           QvFPTypes::_p_QvFP__DescriptorSourceEntry);

// The eleven sequence classes, each under the vector type its messages name.
QVPY_CLASS(std::vector<std::uint8_t>, "std::vector< unsigned char >", "UInt8Vector",
           QvFPTypes::_p_std__vectorT_unsigned_char_t);
// A result of this type, by value or by reference, becomes a Python tuple unless the policy asks
// for a view. The proxy class matters for views, pointer parameters and the object of the vector's
// own methods.
QVPY_CLASS(std::vector<std::uint32_t>, "std::vector< unsigned int >", "UInt32Vector",
           QvFPTypes::_p_std__vectorT_unsigned_int_t);
QVPY_CLASS(std::vector<std::uint64_t>, "std::vector< std::uint64_t >", "UInt64Vector",
           QvFPTypes::_p_std__vectorT_std__uint64_t_t);
QVPY_CLASS(std::vector<std::int64_t>, "std::vector< std::int64_t >", "Int64Vector",
           QvFPTypes::_p_std__vectorT_std__int64_t_t);
QVPY_CLASS(std::vector<double>, "std::vector< double >", "DoubleVector",
           QvFPTypes::_p_std__vectorT_double_t);
// ConstructorName skips any "::" inside angle brackets, so this text yields "vector" and not
// "string", and a constructor prototype starts "std::vector< std::string >::vector(".
QVPY_CLASS(std::vector<std::string>, "std::vector< std::string >", "StringVector",
           QvFPTypes::_p_std__vectorT_std__string_t);
QVPY_CLASS(std::vector<QvFP::QvFP>, "std::vector< ::QvFP::QvFP >", "QvFPVector",
           QvFPTypes::_p_std__vectorT_QvFP__QvFP_std__allocatorT_QvFP__QvFP_t_t);
QVPY_CLASS(std::vector<QvFP::QvFPCount>, "std::vector< ::QvFP::QvFPCount >", "QvFPCountVector",
           QvFPTypes::_p_std__vectorT_QvFP__QvFPCount_std__allocatorT_QvFP__QvFPCount_t_t);
QVPY_CLASS(std::vector<QvFP::QvFPSparse>, "std::vector< ::QvFP::QvFPSparse >", "QvFPSparseVector",
           QvFPTypes::_p_std__vectorT_QvFP__QvFPSparse_std__allocatorT_QvFP__QvFPSparse_t_t);
// A macro argument ends at a comma outside parentheses, and angle brackets do not protect it. A
// vector type spelled with its allocator would therefore split in two; leaving the allocator to
// its default avoids that.
QVPY_CLASS(std::vector<QvFP::DescriptorSet>, "std::vector< ::QvFP::DescriptorSet >",
           "DescriptorSetVector",
           QvFPTypes::_p_std__vectorT_QvFP__DescriptorSet_std__allocatorT_QvFP__DescriptorSet_t_t);
QVPY_CLASS(
    std::vector<QvFP::DescriptorSourceEntry>, "std::vector< ::QvFP::DescriptorSourceEntry >",
    "DescriptorSourceEntryVector",
    QvFPTypes::
        _p_std__vectorT_QvFP__DescriptorSourceEntry_std__allocatorT_QvFP__DescriptorSourceEntry_t_t);


// Pointee lines carry no names, since raw element pointers get no entries of their own. A pointer
// result is wrapped without ownership and by default keeps argument 1 alive, so the buffer
// outlives the Python object only as long as its owner leaves it in place.
QVPY_POINTEE(std::uint32_t, QvFPTypes::_p_unsigned_int);
// Whether std::uint64_t is unsigned long or unsigned long long depends on the platform; the record
// named here is used in both cases.
QVPY_POINTEE(std::uint64_t, QvFPTypes::_p_unsigned_long_long);
QVPY_POINTEE(std::int64_t, QvFPTypes::_p_long_long);
// A double * parameter accepts None or a pointer of this record. A const double * parameter tries
// this record first and then the read-only one.
QVPY_POINTEE(double, QvFPTypes::_p_double);
// With no const line for this type, a const std::uint8_t * parameter tries this record alone.
QVPY_POINTEE(std::uint8_t, QvFPTypes::_p_unsigned_char);
// Read-only element pointers have their own type, so no double * parameter takes them.
QVPY_POINTEE(const double, QvFPTypes::_p_q_const__double);

// The descriptor model: values, schemas, rows and their builders. A schema travels as a
// shared pointer, whose objects have no Python class.
QVPY_CLASS(QvFP::DescriptorValue, "QvFP::DescriptorValue", "DescriptorValue",
           QvFPTypes::_p_QvFP__DescriptorValue);
QVPY_CLASS(QvFP::DescriptorShape, "QvFP::DescriptorShape", "DescriptorShape",
           QvFPTypes::_p_QvFP__DescriptorShape);
QVPY_CLASS(QvFP::CountedStringKeyValues, "QvFP::CountedStringKeyValues", "CountedStringKeyValues",
           QvFPTypes::_p_QvFP__CountedStringKeyValues);
QVPY_CLASS(QvFP::CountedIntegerKeyValues, "QvFP::CountedIntegerKeyValues",
           "CountedIntegerKeyValues", QvFPTypes::_p_QvFP__CountedIntegerKeyValues);
QVPY_CLASS(QvFP::DescriptorDefinition, "QvFP::DescriptorDefinition", "DescriptorDefinition",
           QvFPTypes::_p_QvFP__DescriptorDefinition);
// The optional is a class in its own right: a field of this type reads as a view of the optional,
// so an empty one is an object and not None.
QVPY_CLASS(std::optional<QvFP::DescriptorShape>, "std::optional< QvFP::DescriptorShape >",
           "OptionalDescriptorShape", QvFPTypes::_p_std__optionalT_QvFP__DescriptorShape_t);
QVPY_CLASS(QvFP::DescriptorSchema, "QvFP::DescriptorSchema", "DescriptorSchema",
           QvFPTypes::_p_QvFP__DescriptorSchema);
// Python holds a heap-allocated shared pointer, so deleting its object drops one reference and the
// schema lives on while others remain. Passing it by value copies the pointer before the library
// call, which keeps the schema alive for that call.
QVPY_CLASS(QvFP::DescriptorSchemaPtr, "std::shared_ptr< QvFP::DescriptorSchema const >",
           "DescriptorSchemaPtr", QvFPTypes::_p_std__shared_ptrT_QvFP__DescriptorSchema_const_t);
// The C++ text also opens the error of a refused change: "QvFP::DescriptorSchemaBuilder is in use
// by a call running without the interpreter lock."
QVPY_CLASS(QvFP::DescriptorSchemaBuilder, "QvFP::DescriptorSchemaBuilder",
           "DescriptorSchemaBuilder", QvFPTypes::_p_QvFP__DescriptorSchemaBuilder);
QVPY_CLASS(QvFP::DescriptorSpec, "QvFP::DescriptorSpec", "DescriptorSpec",
           QvFPTypes::_p_QvFP__DescriptorSpec);
QVPY_CLASS(QvFP::DescriptorSelection, "QvFP::DescriptorSelection", "DescriptorSelection",
           QvFPTypes::_p_QvFP__DescriptorSelection);
QVPY_CLASS(QvFP::DescriptorSetBuilder, "QvFP::DescriptorSetBuilder", "DescriptorSetBuilder",
           QvFPTypes::_p_QvFP__DescriptorSetBuilder);

// Fingerprint values and their provenance.
QVPY_CLASS(QvFP::FingerprintSpec, "QvFP::FingerprintSpec", "FingerprintSpec",
           QvFPTypes::_p_QvFP__FingerprintSpec);
// Namespace and class share a name, so a constructor prototype reads "QvFP::QvFP::QvFP(". The
// leading underscore of the Python name gives the constructor entry two in a row:
// "new__NativeQvFP".
QVPY_CLASS(QvFP::QvFP, "QvFP::QvFP", "_NativeQvFP", QvFPTypes::_p_QvFP__QvFP);
// A base-class method bound with inherited<> takes its prefix from this line, so "Spec" becomes
// "QvFPCount_Spec" and its object converts as a QvFPCount.
QVPY_CLASS(QvFP::QvFPCount, "QvFP::QvFPCount", "QvFPCount", QvFPTypes::_p_QvFP__QvFPCount);
QVPY_CLASS(QvFP::QvFPCount64, "QvFP::QvFPCount64", "QvFPCount64",
           QvFPTypes::_p_QvFP__QvFPCount64);
QVPY_CLASS(QvFP::QvFPSparse, "QvFP::QvFPSparse", "QvFPSparse", QvFPTypes::_p_QvFP__QvFPSparse);
QVPY_CLASS(QvFP::QvFPBatch, "QvFP::QvFPBatch", "_NativeQvFPBatch", QvFPTypes::_p_QvFP__QvFPBatch);
QVPY_CLASS(QvFP::QvFPCountBatch, "QvFP::QvFPCountBatch", "_NativeQvFPCountBatch",
           QvFPTypes::_p_QvFP__QvFPCountBatch);
QVPY_CLASS(QvFP::QvFPSparseBatch, "QvFP::QvFPSparseBatch", "_NativeQvFPSparseBatch",
           QvFPTypes::_p_QvFP__QvFPSparseBatch);
QVPY_CLASS(QvFP::QvFPBitEnvironment, "QvFP::QvFPBitEnvironment", "QvFPBitEnvironment",
           QvFPTypes::_p_QvFP__QvFPBitEnvironment);
QVPY_CLASS(QvFP::QvFPMappingSet, "QvFP::QvFPMappingSet", "QvFPMappingSet",
           QvFPTypes::_p_QvFP__QvFPMappingSet);
QVPY_CLASS(QvFP::QvFPAnnotationSet, "QvFP::QvFPAnnotationSet", "QvFPAnnotationSet",
           QvFPTypes::_p_QvFP__QvFPAnnotationSet);
QVPY_CLASS(QvFP::MorganFingerprintResult, "QvFP::MorganFingerprintResult",
           "MorganFingerprintResult", QvFPTypes::_p_QvFP__MorganFingerprintResult);
QVPY_CLASS(QvFP::MorganSparseFingerprintResult, "QvFP::MorganSparseFingerprintResult",
           "MorganSparseFingerprintResult", QvFPTypes::_p_QvFP__MorganSparseFingerprintResult);
QVPY_CLASS(QvFP::MorganCountFingerprintResult, "QvFP::MorganCountFingerprintResult",
           "MorganCountFingerprintResult", QvFPTypes::_p_QvFP__MorganCountFingerprintResult);
QVPY_CLASS(QvFP::MorganSparseCountFingerprintResult, "QvFP::MorganSparseCountFingerprintResult",
           "MorganSparseCountFingerprintResult",
           QvFPTypes::_p_QvFP__MorganSparseCountFingerprintResult);

// The Morgan generator family.
QVPY_CLASS(QvFP::MorganOptions, "QvFP::MorganOptions", "MorganOptions",
           QvFPTypes::_p_QvFP__MorganOptions);
QVPY_CLASS(QvFP::MorganGenerationProfile, "QvFP::MorganGenerationProfile",
           "MorganGenerationProfile", QvFPTypes::_p_QvFP__MorganGenerationProfile);
QVPY_CLASS(QvFP::MorganGenerator, "QvFP::MorganGenerator", "_NativeMorganGenerator",
           QvFPTypes::_p_QvFP__MorganGenerator);

// The Atom Pair and Topological Torsions families.
QVPY_CLASS(QvFP::AtomPairOptions, "QvFP::AtomPairOptions", "AtomPairOptions",
           QvFPTypes::_p_QvFP__AtomPairOptions);
QVPY_CLASS(QvFP::AtomPairGenerationProfile, "QvFP::AtomPairGenerationProfile",
           "AtomPairGenerationProfile", QvFPTypes::_p_QvFP__AtomPairGenerationProfile);
// The Python name prefixes the entry names built from this class, as in
// "delete__NativeAtomPairGenerator"; changing it renames them, and Python code that looks them up
// has to change too.
QVPY_CLASS(QvFP::AtomPairGenerator, "QvFP::AtomPairGenerator", "_NativeAtomPairGenerator",
           QvFPTypes::_p_QvFP__AtomPairGenerator);
QVPY_CLASS(QvFP::TopologicalTorsionsOptions, "QvFP::TopologicalTorsionsOptions",
           "TopologicalTorsionsOptions", QvFPTypes::_p_QvFP__TopologicalTorsionsOptions);
QVPY_CLASS(QvFP::TopologicalTorsionsGenerator, "QvFP::TopologicalTorsionsGenerator",
           "_NativeTopologicalTorsionsGenerator", QvFPTypes::_p_QvFP__TopologicalTorsionsGenerator);

// Metrics, kernel options and records, and descriptor batches.
QVPY_CLASS(QvFP::Metric, "QvFP::Metric", "_NativeMetric", QvFPTypes::_p_QvFP__Metric);
QVPY_CLASS(QvFP::BatchKernelOptions, "QvFP::BatchKernelOptions", "BatchKernelOptions",
           QvFPTypes::_p_QvFP__BatchKernelOptions);
QVPY_CLASS(QvFP::DescriptorNumericOptions, "QvFP::DescriptorNumericOptions",
           "DescriptorNumericOptions", QvFPTypes::_p_QvFP__DescriptorNumericOptions);
QVPY_CLASS(QvFP::DescriptorNumericMatrix, "QvFP::DescriptorNumericMatrix",
           "DescriptorNumericMatrix", QvFPTypes::_p_QvFP__DescriptorNumericMatrix);
QVPY_CLASS(QvFP::DescriptorColumnStatistics, "QvFP::DescriptorColumnStatistics",
           "DescriptorColumnStatistics", QvFPTypes::_p_QvFP__DescriptorColumnStatistics);
QVPY_CLASS(QvFP::DescriptorCovariance, "QvFP::DescriptorCovariance", "DescriptorCovariance",
           QvFPTypes::_p_QvFP__DescriptorCovariance);
QVPY_CLASS(QvFP::DescriptorInverseCovariance, "QvFP::DescriptorInverseCovariance",
           "DescriptorInverseCovariance", QvFPTypes::_p_QvFP__DescriptorInverseCovariance);
QVPY_CLASS(QvFP::DescriptorBatch, "QvFP::DescriptorBatch", "_NativeDescriptorBatch",
           QvFPTypes::_p_QvFP__DescriptorBatch);

// Descriptor sources (each class over its own shared pointer), entries' optional selections
// and the calculator.
using QvFPMordredSource = std::shared_ptr<QvFP::MordredDescriptorSource>;
using QvFPRDKitSource = std::shared_ptr<QvFP::RDKitDescriptorSource>;
using QvFPPropertySource = std::shared_ptr<QvFP::TrelvanPropertyDescriptorSource>;

// The bound C++ type is the shared pointer, while messages show the plain class name. Copying such
// an object in Python therefore makes a second pointer to the same source, not a second source.
QVPY_CLASS(QvFP::DescriptorSourcePtr, "QvFP::DescriptorSource", "DescriptorSource",
           QvFPTypes::_p_std__shared_ptrT_QvFP__DescriptorSource_t);
// Shared pointers to a derived and a base class are unrelated types in C++. The rows of kCasts
// join the records of the plain source classes, not the shared pointer records used here.
QVPY_CLASS(QvFPMordredSource, "QvFP::MordredDescriptorSource", "MordredDescriptorSource",
           QvFPTypes::_p_std__shared_ptrT_QvFP__MordredDescriptorSource_t);
QVPY_CLASS(QvFPRDKitSource, "QvFP::RDKitDescriptorSource", "RDKitDescriptorSource",
           QvFPTypes::_p_std__shared_ptrT_QvFP__RDKitDescriptorSource_t);
QVPY_CLASS(QvFPPropertySource, "QvFP::TrelvanPropertyDescriptorSource",
           "TrelvanPropertyDescriptorSource",
           QvFPTypes::_p_std__shared_ptrT_QvFP__TrelvanPropertyDescriptorSource_t);
// Separate from the DescriptorSelection record, and kCasts has no row between the two.
QVPY_CLASS(std::optional<QvFP::DescriptorSelection>, "std::optional< QvFP::DescriptorSelection >",
           "OptionalDescriptorSelection", QvFPTypes::_p_std__optionalT_QvFP__DescriptorSelection_t);
QVPY_CLASS(QvFP::DescriptorCalculator, "QvFP::DescriptorCalculator", "_NativeDescriptorCalculator",
           QvFPTypes::_p_QvFP__DescriptorCalculator);

// Per-atom and per-bond descriptor batches.
QVPY_CLASS(QvFP::AtomDescriptorBatch, "QvFP::AtomDescriptorBatch", "_NativeAtomDescriptorBatch",
           QvFPTypes::_p_QvFP__AtomDescriptorBatch);
// Atom and bond batches have records of their own with no cast row between them, so neither is
// declared to stand in for the other.
QVPY_CLASS(QvFP::BondDescriptorBatch, "QvFP::BondDescriptorBatch", "_NativeBondDescriptorBatch",
           QvFPTypes::_p_QvFP__BondDescriptorBatch);

#endif
