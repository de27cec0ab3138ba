// Ring systems around a large ring (9 to 64 atoms) drawn without stored templates: the
// macrocycle goes on the boundary of a polyhex of the honeycomb lattice, fused small rings
// are added as regular polygons, overlaps are repaired and non-bonded atoms pushed apart.
// The 2D layout runs it on every ring system that qualifies when templates are allowed.

#ifndef QV_CHEM_DEPICT_MACROCYCLE_LAYOUT_H
#define QV_CHEM_DEPICT_MACROCYCLE_LAYOUT_H

#include <cstdint>
#include <vector>

#include "chem/depict/layout_graph.h"
#include "chem/depict/macrocycle_lattice.h"
#include "chem/model/atom_base.h"
#include "chem/model/mol_base.h"

namespace QvChem {

// Plane positions by atom index; an atom is placed when it has one. Walked in ascending
// index order.
class QvMacrocyclePositions {
 public:
  explicit QvMacrocyclePositions(uint32_t atomIdxCount = 0);

  bool IsPlaced(uint32_t idx) const { return idx < placed_.size() && placed_[idx] != 0; }
  float X(uint32_t idx) const { return x_[idx]; }
  float Y(uint32_t idx) const { return y_[idx]; }
  void Set(uint32_t idx, float x, float y);
  void Erase(uint32_t idx);
  size_t Size() const { return count_; }
  // Placed indices, ascending.
  std::vector<uint32_t> Indices() const;

 private:
  std::vector<float> x_, y_;
  std::vector<uint8_t> placed_;
  size_t count_ = 0;
};

// A ring system of at least minSize atoms whose rings of minSize or more atoms hold four
// non-aromatic single bonds, or an aromatic bond. The molecule is not changed.
bool QvHasMacrocycle(const QvMolBase& mol, unsigned minSize);

// Gives the molecule (one ring system) 2D coordinates; true when every atom got one. On
// false the atoms that were placed still get theirs, unless nothing was placed at all.
bool QvLayoutMacrocycle(QvMolBase& mol);
// The same for a ring system copied out of a larger molecule: outside holds, by atom index
// of mol, the size of what hangs off each atom in the larger molecule (capped at
// kOutsideBranchCap), so that large substituents are kept off the concave corners, whose
// free direction points into the ring. When no shape fits with them the layout is chosen
// without them.
bool QvLayoutMacrocycle(QvMolBase& mol, const std::vector<int32_t>& outside);
constexpr int32_t kOutsideBranchCap = 10;

// The smallest ring size from 9 up that some atom lies in exactly; 0 when there is none.
unsigned QvSmallestMacrocycleSize(const QvMolBase& mol);
unsigned QvCountAtomRingBondsOfSize(const QvAtomBase* atom, unsigned size);

// A cycle of exactly size atoms through start over bonds lying in rings of that size, in
// depth-first order.
bool QvFindRingPath(QvAtomBase* start, unsigned size, std::vector<QvAtomBase*>& path);

// The rings of 3 to size - 1 atoms that share atoms with the macrocycle path, and one site
// per shared atom.
void QvFindFusedSmallRings(const QvMolBase& mol, const std::vector<QvAtomBase*>& macrocycle,
                           unsigned size, std::vector<std::vector<QvAtomBase*>>& rings,
                           std::vector<QvFusedRingSite>& sites);
void QvCollectMacrocycleSites(const std::vector<QvAtomBase*>& macrocycle,
                              QvMacrocycleSites& sites);
// Adds outside branch sizes (by atom index) to the substituent entries, making entries for
// atoms that have none.
void QvAddOutsideBranches(const std::vector<QvAtomBase*>& macrocycle,
                          const std::vector<int32_t>& outside, QvMacrocycleSites& sites);
// Atoms reached from nbr without passing through ringAtom.
int32_t QvBranchSize(const QvAtomBase* nbr, const QvAtomBase* ringAtom);

// Completes a ring with two consecutive placed atoms as a regular polygon of their side:
// mode 1 turning counter-clockwise, 2 clockwise, 0 the side with fewer clashes (on a tie
// the one away from the centre).
bool QvPlaceRegularRing(const std::vector<QvAtomBase*>& ring, float cx, float cy,
                        QvMacrocyclePositions& table, unsigned mode);
// Pairs of placed atoms closer than 0.6 that are not bonded.
int32_t QvCountLayoutClashes(const QvMacrocyclePositions& table, const QvMolBase& mol);

// The relaxation's work bound.
constexpr unsigned kMacrocycleRelaxSteps = 20;

// Pushes apart placed atoms closer than 1.0 that are not bonded, for at most
// kMacrocycleRelaxSteps steps; atoms whose fixed entry is set never move. Returns the
// number of steps taken.
unsigned QvRelaxMacrocycle(QvMacrocyclePositions& table, const QvMolBase& mol,
                           const std::vector<uint8_t>& fixed);

// The macrocycle source of the ring-system stage, for ring system number system (as
// QvDetermineRingSystems numbers them into systems): a system that passes
// QvHasMacrocycle(9) is drawn by QvLayoutMacrocycle and its shape turned into ring angles
// and bond lengths of the layout's atoms, as a template would be; with takeStart the start
// atom and direction move to its first ring bond. Failed leaves the layout as it was.
constexpr unsigned kMinMacrocycleSize = 9;
enum class QvMacrocycleOutcome { NotMacrocycle, Failed, Drawn };
QvMacrocycleOutcome QvLayoutMacrocycleSystem(QvLayout& layout, const uint32_t* systems,
                                             uint32_t system, bool takeStart, uint32_t& start,
                                             float& ux, float& uy);

}  // namespace QvChem

#endif
