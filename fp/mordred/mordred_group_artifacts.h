// What the groups of one Mordred-compatible computation hand on to the groups that depend on
// them. Each member is absent until the group that writes it has run; a member joins the record
// together with the group that fills it.

#ifndef QV_FP_MORDRED_MORDRED_GROUP_ARTIFACTS_H
#define QV_FP_MORDRED_MORDRED_GROUP_ARTIFACTS_H

#include <optional>

#include "fp/descriptors/labute_asa.h"

namespace QvFP {

struct MordredGroupArtifacts {
  // The surface area contributions of the LabuteASA group, read by the four VSA bin groups
  // that need them; absent also when the calculation gave no result.
  std::optional<LabuteASAResult> labute_asa;
};

}  // namespace QvFP

#endif
