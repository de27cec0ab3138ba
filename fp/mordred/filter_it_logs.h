// Filter-it's solubility estimate: a molecular-weight term and sixteen weighted counts of
// single-atom SMARTS matched on a perceived hydrogen-suppressed copy.

#ifndef QV_FP_MORDRED_FILTER_IT_LOGS_H
#define QV_FP_MORDRED_FILTER_IT_LOGS_H

#include <optional>

#include "chem/model/mol_base.h"

namespace QvFP {

// Standard atomic weights by atomic number 0 to 118.
extern const double logs_atom_weights[119];

struct LogSFragment {
  const char* smarts;
  double coefficient;
};
extern const LogSFragment logs_fragment_table[16];

// Implicit hydrogens at 1.008; an isotope at its isotope mass. Absent for an atom of atomic
// number 119 or more without an isotope.
std::optional<double> logs_molecular_weight(const QvChem::QvMolBase& mol);
std::optional<double> filter_it_logs(const QvChem::QvMolBase& mol);

}  // namespace QvFP

#endif
