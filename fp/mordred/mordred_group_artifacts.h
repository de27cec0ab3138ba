// What the groups of one Mordred-compatible computation hand on to the groups that depend on
// them. Each member is absent until the group that writes it has run; a member joins the record
// together with the group that fills it.

#ifndef QV_FP_MORDRED_MORDRED_GROUP_ARTIFACTS_H
#define QV_FP_MORDRED_MORDRED_GROUP_ARTIFACTS_H

#include <optional>

#include "fp/descriptors/labute_asa.h"
#include "fp/mordred/constitutional_counts.h"
#include "fp/mordred/geometry_3d.h"
#include "fp/mordred/path_counts.h"
#include "fp/mordred/ring_counts.h"

namespace QvFP {

struct MordredGroupArtifacts {
  // The counts of the constitutional group, read by the kappa shape group.
  std::optional<ConstitutionalCounts> constitutional;
  // The path counts by length, read by the kappa shape group.
  std::optional<PathCountResult> path_counts;
  // The surface area contributions of the LabuteASA group, read by the four VSA bin groups
  // that need them; absent also when the calculation gave no result.
  std::optional<LabuteASAResult> labute_asa;
  // The ring and fused-system counts of the ring-count group, read by the ETA group; absent
  // also when the ring search ran out of steps.
  std::optional<RingCountTables> ring_counts;
  // The all-atom and heavy-atom 3D geometries, read by the shape, MoRSE and CPSA groups;
  // absent without readable 3D coordinates.
  std::optional<GeometryPair> geometry;
};

}  // namespace QvFP

#endif
