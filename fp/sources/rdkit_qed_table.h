// The SMARTS tables of the RDKit-compatible QED: the 11 hydrogen-bond acceptor patterns and
// the 116 structural alerts, in their published order.

#ifndef QV_FP_SOURCES_RDKIT_QED_TABLE_H
#define QV_FP_SOURCES_RDKIT_QED_TABLE_H

#include <string>
#include <vector>

namespace QvFP {

const std::vector<std::string>& qed_acceptor_smarts();
const std::vector<std::string>& qed_alert_smarts();

}  // namespace QvFP

#endif
