// Placement of new explicit hydrogens in 3D: hydrogens still sitting on their heavy atom get
// an idealised position from a bond length by element, an angle by hybridization and, for the
// first one, a reference direction from the neighbourhood. Also the vector constructions it
// builds positions with. Points are three doubles; angles in radians.

#ifndef QV_CHEM_PERCEPTION_HYDROGEN_PLACEMENT_H
#define QV_CHEM_PERCEPTION_HYDROGEN_PLACEMENT_H

namespace QvChem {

class QvAtomBase;
class QvMolBase;

// Moves every hydrogen that sits exactly on its neighbour's coordinates. True when all of
// them got a position; an atom that cannot be handled (too many neighbours, a hybridization
// without a construction) keeps its remaining hydrogens and the others are still placed.
bool QvPlaceHydrogens3D(QvMolBase& mol);

// Where QvPlaceHydrogens3D would put the hydrogens of heavy that sit on it, and extra more
// that the molecule does not hold yet (as QvAddExplicitHydrogensToAtom would make them), in
// neighbour order with the new ones last; the molecule is not changed. out gets count <= 5
// points: a hydrogen the construction cannot place keeps heavy's position. The result is that
// of the placement.
bool QvPlannedHydrogenPositions(const QvMolBase& mol, const QvAtomBase& heavy, unsigned extra,
                                double (*out)[3], unsigned& count);

// Bond length to hydrogen in angstrom for the heavy atom (carbon by hybridization).
double QvGetBondLengthToHydrogen(const QvAtomBase& heavy, unsigned hybridization);
// The angle reference-heavy-hydrogen for a heavy atom whose placed neighbour is reference.
double QvGetAngleToHydrogen(const QvAtomBase& heavy, const QvAtomBase& reference,
                            unsigned hybridization);
// A ring nitrogen of degree 2, or a terminal or ring chalcogen, that a hydrogen lines up with.
bool QvIsAcceptorLikeAtom(const QvAtomBase& atom);

// Constructions around a centre p at distance d; out may not alias an input.
// At the angle r-p-out, in the plane given by a default perpendicular to r - p.
void QvPlaceAtomAtAngle(double* out, const double* p, const double* r, double angle, double d);
// At the angle r-p-out, in the plane of r, p and direction, on the direction's side.
void QvPlaceAtomAtAngleToward(double* out, const double* p, const double* r,
                              const double* direction, double angle, double d);
// Opposite the bisector of a and b: the third trigonal position.
void QvPlaceTrigonalAtom(double* out, const double* p, const double* a, const double* b,
                         double d);
// One of the two remaining tetrahedral positions; swapping a and b gives the other.
void QvPlaceTetrahedralAtom(double* out, const double* p, const double* a, const double* b,
                            double d);
// Along the normal of the plane a, b, c, on p's side of it.
void QvPlaceFourthTetrahedralAtom(double* out, const double* p, const double* a,
                                  const double* b, const double* c, double d);

}  // namespace QvChem

#endif
