// Per-atom and per-bond descriptor batches of _qvfp (_NativeAtomDescriptorBatch,
// _NativeBondDescriptorBatch) and the Kallisto-compatible functions that make them: the two
// schemas and their column names, one-molecule and many-molecule batches, and Sterimol values
// of one bond axis. Python reads a batch through integer addresses, which hold while the batch
// lives (nothing here appends to one). The computations run without the interpreter lock, with
// their molecules marked in use until the workers have joined.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fp/sources/atom_bond_batches.h"
#include "fp/sources/kallisto_sources.h"
#include "fp/sources/kallisto_sterimol.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

using Molecules = std::vector<const QvChem::QvMolBase*>;

// The source is built afresh for each call, so calls running at the same time without the
// interpreter lock share no source object. total_charge keeps whatever default the source gives
// it; AtomBatchOfCharged is the form that sets it.
QvFP::AtomDescriptorBatch AtomBatchOf(const Molecules& mols) {
  return QvFP::KallistoAtomDescriptorSource{}.CalculateBatch(mols);
}

// One charge is given for the whole list. Molecules that need different charges have to go in
// separate calls.
QvFP::AtomDescriptorBatch AtomBatchOfCharged(const Molecules& mols, int totalCharge) {
  QvFP::KallistoAtomDescriptorSource source;
  // Must come before CalculateBatch, which gets the charge only through this field.
  source.total_charge = totalCharge;
  return source.CalculateBatch(mols);
}

// Bond batches take no charge, so this has one form and is bound with def rather than overload.
QvFP::BondDescriptorBatch BondBatchOf(const Molecules& mols) {
  return QvFP::KallistoBondDescriptorSource{}.CalculateBatch(mols);
}

// Wrapping the call gives the binding table a function with exactly one signature.
// MakeKallistoAtomDescriptorBatch is callable with one or two arguments, and neither an overload
// set nor a default argument can be carried by a single function pointer.
QvFP::AtomDescriptorBatch AtomBatch(const QvChem::QvMolBase& mol) {
  return QvFP::MakeKallistoAtomDescriptorBatch(mol);
}

QvFP::AtomDescriptorBatch AtomBatchCharged(const QvChem::QvMolBase& mol, int totalCharge) {
  return QvFP::MakeKallistoAtomDescriptorBatch(mol, totalCharge);
}

QvFP::BondDescriptorBatch BondBatch(const QvChem::QvMolBase& mol) {
  return QvFP::MakeKallistoBondDescriptorBatch(mol);
}

// Turns the optional triple into a vector for Python, or into an exception when there is none. The
// two atom indices are passed on in the order given and are not checked here; a bad index shows up
// as an empty optional.
std::vector<double> Sterimol(const QvChem::QvMolBase& mol, std::size_t first, std::size_t second) {
  const std::optional<std::array<double, 3>> values = QvFP::KallistoSterimol(mol, first, second);
  // This test has to precede the reads below, because dereferencing an empty optional is
  // undefined. The three causes share one message, since the optional does not say which of them
  // applied.
  if (!values) {
    throw std::runtime_error(
        "KallistoSterimol: molecule ineligible, indices out of bounds, or vdW computation failed");
  }
  // The result has exactly three elements, in the order of the source array.
  return {(*values)[0], (*values)[1], (*values)[2]};
}

using QvFP::AtomDescriptorBatch;
using QvFP::BondDescriptorBatch;
using QvPy::arg;
using QvPy::method;

constexpr auto kSchema = arg<"std::shared_ptr< QvFP::DescriptorSchema const >">();
// Shared by segment, column and atom indices; being unsigned, it has no value for a negative,
// count-from-the-end index.
constexpr auto kIndex = arg<"std::size_t">();
// A None molecule fails the overload choice, so it gets the overload message.
constexpr auto kMolecule = arg<"QvChem::QvMolBase const &", QvPy::NoneFails>();
constexpr auto kMolecules =
    arg<"std::vector< QvChem::QvMolBase const *,std::allocator< QvChem::QvMolBase const * > > const &">();
// Signed, so an anion can be described, for example with -1.
constexpr auto kCharge = arg<"int">();

// Each class has its constructor, its methods and then class_entries, and the free functions
// follow. NoGil marks just the functions that compute; schema, column-name and accessor entries
// run with the lock held. The two overload groups differ in argument count: a list alone reaches
// AtomBatchOf, a list and an int reach AtomBatchOfCharged. The bond function and KallistoSterimol
// have a single signature and so use a plain molecule argument instead of kMolecule.
constexpr auto kEntries = QvPy::Table(
    QvPy::ctor<AtomDescriptorBatch>(),
    QvPy::static_method<AtomDescriptorBatch, "Empty", &AtomDescriptorBatch::Empty>(kSchema),
    method<"Schema", &AtomDescriptorBatch::Schema>(),
    method<"Size", &AtomDescriptorBatch::Size>(),
    method<"AtomCount", &AtomDescriptorBatch::AtomCount>(),
    method<"SegmentAtomCount", &AtomDescriptorBatch::SegmentAtomCount>(kIndex),
    method<"RowOffsetDataAddress", &AtomDescriptorBatch::RowOffsetDataAddress>(),
    method<"AtomIndexDataAddress", &AtomDescriptorBatch::AtomIndexDataAddress>(),
    method<"ColumnDataAddress", &AtomDescriptorBatch::ColumnDataAddress>(kIndex),
    method<"ColumnValidityAddress", &AtomDescriptorBatch::ColumnValidityAddress>(kIndex),
    QvPy::class_entries<AtomDescriptorBatch>(),
    QvPy::ctor<BondDescriptorBatch>(),
    QvPy::static_method<BondDescriptorBatch, "Empty", &BondDescriptorBatch::Empty>(kSchema),
    method<"Schema", &BondDescriptorBatch::Schema>(),
    method<"Size", &BondDescriptorBatch::Size>(),
    method<"BondCount", &BondDescriptorBatch::BondCount>(),
    method<"SegmentBondCount", &BondDescriptorBatch::SegmentBondCount>(kIndex),
    method<"RowOffsetDataAddress", &BondDescriptorBatch::RowOffsetDataAddress>(),
    method<"BondBeginDataAddress", &BondDescriptorBatch::BondBeginDataAddress>(),
    method<"BondEndDataAddress", &BondDescriptorBatch::BondEndDataAddress>(),
    method<"ColumnDataAddress", &BondDescriptorBatch::ColumnDataAddress>(kIndex),
    method<"ColumnValidityAddress", &BondDescriptorBatch::ColumnValidityAddress>(kIndex),
    QvPy::class_entries<BondDescriptorBatch>(),
    QvPy::def<"KallistoAtomDescriptorSchema", &QvFP::KallistoAtomDescriptorSchema>(),
    QvPy::def<"KallistoBondDescriptorSchema", &QvFP::KallistoBondDescriptorSchema>(),
    QvPy::def<"KallistoAtomColumnNames", &QvFP::KallistoAtomColumnNames>(),
    QvPy::def<"KallistoBondColumnNames", &QvFP::KallistoBondColumnNames>(),
    QvPy::overload<"KallistoAtomDescriptorCalculateBatch">(
        QvPy::fn<"KallistoAtomDescriptorCalculateBatch", &AtomBatchOf, QvPy::NoGil>(kMolecules),
        QvPy::fn<"KallistoAtomDescriptorCalculateBatch", &AtomBatchOfCharged, QvPy::NoGil>(
            kMolecules, kCharge)),
    QvPy::def<"KallistoBondDescriptorCalculateBatch", &BondBatchOf, QvPy::NoGil>(kMolecules),
    QvPy::overload<"MakeKallistoAtomDescriptorBatch">(
        QvPy::fn<"MakeKallistoAtomDescriptorBatch", &AtomBatch, QvPy::NoGil>(kMolecule),
        QvPy::fn<"MakeKallistoAtomDescriptorBatch", &AtomBatchCharged, QvPy::NoGil>(kMolecule,
                                                                                    kCharge)),
    QvPy::def<"MakeKallistoBondDescriptorBatch", &BondBatch, QvPy::NoGil>(
        arg<"QvChem::QvMolBase const &">()),
    QvPy::def<"KallistoSterimol", &Sterimol, QvPy::NoGil>(arg<"QvChem::QvMolBase const &">(),
                                                          kIndex, kIndex));

}  // namespace

// The span only refers to the table. It stays valid after the return because kEntries has static
// storage; a local table would leave it dangling.
std::span<const QvPy::Entry> AtomBondBatchEntries() { return kEntries; }

}  // namespace QvFPMethods
