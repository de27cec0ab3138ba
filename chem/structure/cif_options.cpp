/*
 * Builds the mmCIF writer's option set from one table of switch names and help texts. The
 * constructor walks the table by slot number and turns each row into a boolean parameter that
 * starts off; Get and Set later find the parameter by the same number.
 */
#include "chem/structure/cif_options.h"

#include <memory>

#include "records/bool_parameter.h"

namespace QvChem {

namespace {

// Rows stand in the order of QvCIFOptions::Slot: row 1, "-perceive_chem_comp", is what
// Get(PerceiveChemComp) reads.
struct Switch {
  const char* name;
  const char* help;
};

// The help texts are shown to users as they are.
constexpr Switch kSwitches[QvCIFOptions::NumSlots] = {
    {"-perceive_entity", "Option to overwrite CIF entity groups using molecule data."},
    {"-perceive_chem_comp",
     "Option to overwrite CIF chemical component groups using molecule data."},
    {"-perceive_cell", "Option to overwrite CIF cell groups using data stored on the molecule."},
    {"-perceive_symmetry",
     "Option to overwrite CIF symmetry groups using data stored on the molecule."},
    {"-perceive_struct",
     "Option to overwrite CIF structre groups using the molecule and data stored on the "
     "molecule."},
    {"-perceive_experiment",
     "Option to overwrite CIF experimental groups using data stored on the molecule."},
    {"-perceive_other", "Option to overwrite all other relevant CIF groups using molecule data."},
};

}  // namespace

QvCIFOptions::QvCIFOptions() : QvOptions("MMCIF Writer Options", NumSlots, 0) {
  for (unsigned slot = 0; slot < NumSlots; ++slot) {
    auto parameter = std::make_unique<QvSystem::QvBoolParameter>(kSwitches[slot].name, false);
    // The help text is set before the move, which leaves parameter null.
    parameter->SetBrief(kSwitches[slot].help);
    SetParameter(slot, std::move(parameter));
  }
}

QvCIFOptions::~QvCIFOptions() = default;

// The caller owns the copy.
QvCIFOptions* QvCIFOptions::CreateCopy() const { return new QvCIFOptions(*this); }

bool QvCIFOptions::Get(unsigned slot) const {
  const auto* parameter = GetParameterAs<QvSystem::QvBoolParameter>(slot);
  bool value = false;
  // A slot without a boolean parameter or without a readable value counts as off.
  return parameter != nullptr && parameter->Get(0, value) && value;
}

bool QvCIFOptions::Set(unsigned slot, bool value) {
  auto* parameter = GetParameterAs<QvSystem::QvBoolParameter>(slot);
  return parameter != nullptr && parameter->SetValue(value);
}

}  // namespace QvChem
