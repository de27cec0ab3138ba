// Descriptor sources of _qvfp (Mordred-compatible, RDKit-compatible, the property source and
// the abstract DescriptorSource an entry hands back), the entries that pair a source with a
// column selection, and the calculator that merges entries into one schema. A source object
// owns one shared pointer to its source; no source class converts to another. The
// calculator's Compute and CalculateBatch run without the interpreter lock.

#include <memory>
#include <optional>
#include <vector>

#include "fp/descriptors/descriptor_calculator.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/sources/property_source.h"
#include "fp/sources/rdkit_descriptor_source.h"
#include "python/qvfp_descriptor_entries.h"
#include "python/qvfp_methods.h"
#include "python/qvfp_types.h"

namespace QvFPMethods {

namespace {

template <class Source>
void DestroySource(void* source) {
  delete static_cast<Source*>(source);
}

// Each new source object owns its own shared pointer to a new source. The count block holds
// a void pointer and a plain function, so the module defines no type-specific count block
// (and no type information of the toolkit's classes) of its own.
template <class Source>
std::shared_ptr<Source>* NewSource() {
  Source* source = new Source();
  std::shared_ptr<void> owner(static_cast<void*>(source), &DestroySource<Source>);
  return new std::shared_ptr<Source>(owner, source);
}

template <class Pointer>
QvFP::DescriptorSchemaPtr SourceSchema(const Pointer* source) {
  return (*source)->Schema();
}

template <class Pointer>
QvFP::DescriptorSet SourceCompute(const Pointer* source, const QvChem::QvMolBase& mol) {
  return (*source)->Compute(mol);
}

// None as the source of the base form gives an entry without a source.
QvFP::DescriptorSourceEntry* NewEntry(const QvFP::DescriptorSourcePtr* source) {
  return new QvFP::DescriptorSourceEntry(source != nullptr ? *source : nullptr);
}

template <class Pointer>
QvFP::DescriptorSourceEntry* NewEntryOf(Pointer source) {
  return new QvFP::DescriptorSourceEntry(std::move(source));
}

template <class Pointer>
QvFP::DescriptorSourceEntry* NewSelectedEntry(Pointer source, QvFP::DescriptorSelection selection) {
  return new QvFP::DescriptorSourceEntry(std::move(source), std::move(selection));
}

// A new DescriptorSource object sharing the entry's source; None when it has none.
QvFP::DescriptorSourcePtr* EntrySource(QvFP::DescriptorSourceEntry* entry) {
  return entry->source ? new QvFP::DescriptorSourcePtr(entry->source) : nullptr;
}

void SetEntrySource(QvFP::DescriptorSourceEntry* entry, const QvFP::DescriptorSourcePtr* source) {
  entry->source = source != nullptr ? *source : nullptr;
}

}  // namespace
}  // namespace QvFPMethods

#define QVFP_SOURCE_MEMBERS(Pointer)                                                \
  QVFP_CONST_MEMBER(QvFP::DescriptorSchemaPtr, Pointer);                          \
  QVFP_CONST_MEMBER(QvFP::DescriptorSet, Pointer, const QvChem::QvMolBase&)
QVFP_SOURCE_MEMBERS(QvFP::DescriptorSourcePtr);
QVFP_SOURCE_MEMBERS(QvFPMordredSource);
QVFP_SOURCE_MEMBERS(QvFPRDKitSource);
QVFP_SOURCE_MEMBERS(QvFPPropertySource);
#undef QVFP_SOURCE_MEMBERS

// The entry's source field, read and set through the entry object (not const).
template <>
struct QvPy::Signature<QvFP::DescriptorSourcePtr* (*)(QvFP::DescriptorSourceEntry*)> {
  using Ret = QvFP::DescriptorSourcePtr*;
  using Self = QvFP::DescriptorSourceEntry;
  using Params = QvPy::TypeList<>;
  static constexpr bool kConst = false;
};
template <>
struct QvPy::Signature<void (*)(QvFP::DescriptorSourceEntry*, const QvFP::DescriptorSourcePtr*)> {
  using Ret = void;
  using Self = QvFP::DescriptorSourceEntry;
  using Params = QvPy::TypeList<const QvFP::DescriptorSourcePtr*>;
  static constexpr bool kConst = false;
};

namespace QvFPMethods {
namespace {

using QvPy::arg;
using QvPy::method;

constexpr auto kMolecule = QvPy::FixedText("QvChem::QvMolBase const &");
constexpr QvPy::Policy kNewBare{.result = QvPy::ResultMode::NewBare};

template <class Pointer>
constexpr auto SourceMembers() {
  return QvPy::Table(method<"Schema", &SourceSchema<Pointer>>(),
                     method<"Compute", &SourceCompute<Pointer>>(arg<kMolecule>()));
}

template <class Source>
constexpr auto ConcreteSource() {
  using Pointer = std::shared_ptr<Source>;
  constexpr auto kNewName = QvPy::FixedText("new_") + QvPy::ClassTraits<Pointer>::pyname;
  return QvPy::JoinEntries(
      QvPy::Table(QvPy::def<kNewName, &NewSource<Source>, kNewBare>(), QvPy::class_entries<Pointer>()),
      SourceMembers<Pointer>());
}

constexpr auto kEntryName = QvPy::FixedText("QvFP::DescriptorSourceEntry::DescriptorSourceEntry");
constexpr auto kSelection = arg<"::QvFP::DescriptorSelection">();

template <class Pointer, QvPy::FixedText Text>
constexpr auto EntryFrom() {
  return QvPy::fn<kEntryName, &NewEntryOf<Pointer>, kNewBare>(arg<Text>());
}
template <class Pointer, QvPy::FixedText Text>
constexpr auto SelectedEntryFrom() {
  return QvPy::fn<kEntryName, &NewSelectedEntry<Pointer>, kNewBare>(arg<Text>(), kSelection);
}

constexpr auto kMordredText = QvPy::FixedText("std::shared_ptr< ::QvFP::MordredDescriptorSource >");
constexpr auto kPropertyText =
    QvPy::FixedText("std::shared_ptr< ::QvFP::TrelvanPropertyDescriptorSource >");
constexpr auto kRDKitText = QvPy::FixedText("std::shared_ptr< ::QvFP::RDKitDescriptorSource >");
constexpr auto kBaseText = QvPy::FixedText("std::shared_ptr< QvFP::DescriptorSource const >");

// Tried: Mordred, property, RDKit, base (one argument); property, Mordred, RDKit, base (two).
constexpr auto kNewEntry = QvPy::overload<"new_DescriptorSourceEntry">(
    QvPy::Listed<3, 7, 0, 5, 1, 4, 2, 6>{},
    EntryFrom<QvFPMordredSource, kMordredText>(),
    EntryFrom<QvFPPropertySource, kPropertyText>(),
    EntryFrom<QvFPRDKitSource, kRDKitText>(),
    QvPy::fn<kEntryName, &NewEntry, kNewBare>(arg<kBaseText, QvPy::Nullable>()),
    SelectedEntryFrom<QvFPPropertySource, kPropertyText>(),
    SelectedEntryFrom<QvFPMordredSource, kMordredText>(),
    SelectedEntryFrom<QvFPRDKitSource, kRDKitText>(),
    QvPy::fn<kEntryName, &NewSelectedEntry<QvFP::DescriptorSourcePtr>, kNewBare>(
        arg<kBaseText>(), arg<"QvFP::DescriptorSelection">()));

using QvFP::DescriptorCalculator;
using QvFP::DescriptorSourceEntry;

constexpr auto kEntries = QvPy::JoinEntries(
    ConcreteSource<QvFP::MordredDescriptorSource>(),
    ConcreteSource<QvFP::RDKitDescriptorSource>(),
    ConcreteSource<QvFP::TrelvanPropertyDescriptorSource>(),
    SourceMembers<QvFP::DescriptorSourcePtr>(),
    QvPy::Table(
        registered_class_entries<QvFP::DescriptorSourcePtr>(),
        kNewEntry,
        method<"source_get", &EntrySource, QvPy::NewOut>(),
        method<"source_set", &SetEntrySource>(arg<"std::shared_ptr< QvFP::DescriptorSource const > const &",
                                                  QvPy::Nullable>()),
        QvPy::field<&DescriptorSourceEntry::selection, "selection",
                    "std::optional< QvFP::DescriptorSelection > *">(),
        QvPy::class_entries<DescriptorSourceEntry>(),
        QvPy::ctor<DescriptorCalculator, const std::vector<DescriptorSourceEntry>&>(
            arg<"std::vector< ::QvFP::DescriptorSourceEntry,std::allocator< ::QvFP::DescriptorSourceEntry > > const &">()),
        method<"Schema", &DescriptorCalculator::Schema, QvPy::ViewOut>(),
        method<"SchemaPtr", &DescriptorCalculator::SchemaPtr>(),
        method<"Compute", &DescriptorCalculator::Compute, QvPy::NoGil>(arg<kMolecule>()),
        method<"CalculateBatch", &DescriptorCalculator::CalculateBatch, QvPy::NoGil>(
            arg<"std::vector< QvChem::QvMolBase const * >">()),
        QvPy::class_entries<DescriptorCalculator>()));

}  // namespace

std::span<const QvPy::Entry> DescriptorSourceEntries() { return kEntries; }

}  // namespace QvFPMethods
