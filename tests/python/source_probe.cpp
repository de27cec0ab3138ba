// _qvsourceprobe: a tests-only extension that makes a descriptor source of per-atom columns
// over the shared calculators, as a DescriptorSource object of the shared registry: the
// Gasteiger charge and the E-state index of atom i in columns "gasteiger_i" and "estate_i"
// (batches hold scalar columns only), absent past the molecule's atoms. The calculator
// computes them through its per-molecule context, so a batch of them can be compared atom by
// atom with another toolkit. Import _qvfp first.

#include <cstddef>
#include <string>
#include <memory>
#include <span>
#include <vector>

#include "fp/descriptors/compute_context.h"
#include "fp/descriptors/descriptor_calculator.h"
#include "fp/descriptors/gasteiger_charges.h"
#include "python/runtime/binding.h"
#include "python/runtime/module_def.h"

namespace QvSourceProbeTypes {
enum : unsigned { _p_std__shared_ptrT_QvFP__DescriptorSource_t, kTypeCount };
}

QVPY_CLASS(QvFP::DescriptorSourcePtr, "std::shared_ptr< QvFP::DescriptorSource >",
           "DescriptorSource", QvSourceProbeTypes::_p_std__shared_ptrT_QvFP__DescriptorSource_t);

namespace {

class PerAtomSource : public QvFP::DescriptorSource {
 public:
  static constexpr std::size_t kAtoms = 160;

  PerAtomSource() {
    QvFP::DescriptorSchemaBuilder builder;
    for (const char* prefix : {"gasteiger_", "estate_"}) {
      for (std::size_t atom = 0; atom < kAtoms; ++atom) {
        QvFP::DescriptorDefinition column;
        column.name = prefix + std::to_string(atom);
        column.source_name = "per_atom_probe";
        column.source_type = "test";
        column.source_version = "1";
        builder.Add(column);
      }
    }
    schema_ = builder.Build();
  }

  QvFP::DescriptorSchemaPtr Schema() const override { return schema_; }

  QvFP::DescriptorSet ComputeWithContext(const QvChem::QvMolBase&, QvFP::ComputeContext& context,
                                         const QvFP::ColumnRequest& request) const override {
    QvFP::DescriptorSetBuilder builder(schema_);
    // By atom index, so the charges line up with the molecule's atoms.
    const QvFP::GasteigerChargeResult& charges = context.GasteigerCharges();
    for (std::size_t i = 0; i < charges.atom_indices.size(); ++i) {
      const std::size_t atom = charges.atom_indices[i];
      if (atom < kAtoms && request.Includes(atom)) {
        builder.Set(atom, QvFP::DescriptorValue::Float(charges.charges[i]));
      }
    }
    const std::vector<double>& estate = context.EStateIndices();
    for (std::size_t atom = 0; atom < estate.size() && atom < kAtoms; ++atom) {
      if (request.Includes(kAtoms + atom)) {
        builder.Set(kAtoms + atom, QvFP::DescriptorValue::Float(estate[atom]));
      }
    }
    return std::move(builder).Build();
  }

 private:
  QvFP::DescriptorSchemaPtr schema_;
};

QvFP::DescriptorSourcePtr* MakePerAtomSource() {
  return new QvFP::DescriptorSourcePtr(std::make_shared<const PerAtomSource>());
}

const QvPy::TypeDesc kTypes[] = {
    {"_p_std__shared_ptrT_QvFP__DescriptorSource_t", "std::shared_ptr< QvFP::DescriptorSource > *"},
};

constexpr auto kEntries =
    QvPy::Table(QvPy::def<"PerAtomSource", &MakePerAtomSource, QvPy::NewOut>());

int ExecProbe(PyObject*) { return QvPy::py_module_start() ? 0 : -1; }

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecProbe)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_qvsourceprobe", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__qvsourceprobe() {
  static std::vector<PyMethodDef> methods;
  static const std::span<const QvPy::Entry> groups[] = {kEntries};
  QvPy::ModuleTables tables{groups, {}, {}, {}};
  tables.runtime.types = kTypes;
  tables.runtime.typeCount = QvSourceProbeTypes::kTypeCount;
  return QvPy::py_module_init(kModule, methods, tables);
}
