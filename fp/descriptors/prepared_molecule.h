// The perceived, optionally hydrogen-suppressed private copy that several property
// calculators work on. When the input is already in exactly that state (rings and model-2
// aromaticity perceived, hybridization too when asked, no hydrogen atom to fold away), every
// perception step would be a no-op, so the input itself is used and no copy is made.

#ifndef QV_FP_DESCRIPTORS_PREPARED_MOLECULE_H
#define QV_FP_DESCRIPTORS_PREPARED_MOLECULE_H

#include <optional>

#include "chem/model/mol_base.h"
#include "chem/model/mol_handles.h"

namespace QvFP {

class PreparedMolecule {
 public:
  // Copy steps: rings, aromaticity (model 2), hybridization when asked; then, when
  // suppress_hydrogens, hydrogens folded (isotopes kept) and the same perception again.
  // require_hybridization says whether the caller reads hybridization codes: when it does
  // not, an input without them may still be used as it is.
  PreparedMolecule(const QvChem::QvMolBase& mol, bool perceive_hybridization,
                   bool suppress_hydrogens, bool require_hybridization);
  PreparedMolecule(const PreparedMolecule&) = delete;
  PreparedMolecule& operator=(const PreparedMolecule&) = delete;

  // Whether mol is already in the state of the copy, so that it is read as it is;
  // has_hydrogen_atom says whether it holds a hydrogen atom (a caller that walks its atoms
  // anyway knows it, and saves this a pass).
  static bool IsUsableAsIs(const QvChem::QvMolBase& mol, bool suppress_hydrogens,
                           bool require_hybridization, bool has_hydrogen_atom);

  const QvChem::QvMolBase& Get() const { return *mol_; }
  bool IsCopy() const { return copy_.has_value(); }

 private:
  std::optional<QvChem::QvGraphMol> copy_;
  const QvChem::QvMolBase* mol_;
};

}  // namespace QvFP

#endif
