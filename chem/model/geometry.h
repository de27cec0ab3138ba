// The small geometry layer under perception: angles and dihedrals of points in float, double
// and half-float storage, rigid rotations about an axis through two points, and distances,
// angles and dihedrals of a molecule's atoms. Radians throughout; arithmetic in double.

#ifndef QV_CHEM_MODEL_GEOMETRY_H
#define QV_CHEM_MODEL_GEOMETRY_H

#include "foundation/half_float.h"  // half-float points

namespace QvChem {

class QvAtomBase;
class QvMolBase;

// What the atom dihedral functions answer for a missing atom: the largest float value.
constexpr double kQvMissingDihedral = 3.4028234663852886e38;

// Points are three consecutive values x, y, z.

// The angle at p2 between p1 and p3, in [0, pi]; 0 when either arm has no length.
double QvGetAngle(const float* p1, const float* p2, const float* p3);
double QvGetAngle(const double* p1, const double* p2, const double* p3);

// The signed dihedral p1-p2-p3-p4 in (-pi, pi]; exactly opposite normals give +pi, and a
// degenerate arm gives 0.
double QvGetDihedral(const float* p1, const float* p2, const float* p3, const float* p4);
double QvGetDihedral(const QvPlatform::QvHalfFloat* p1, const QvPlatform::QvHalfFloat* p2,
                     const QvPlatform::QvHalfFloat* p3, const QvPlatform::QvHalfFloat* p4);
double QvGetDihedral(const double* p1, const double* p2, const double* p3, const double* p4);
double QvAbsDihedral(const float* p1, const float* p2, const float* p3, const float* p4);

// The rigid motion p -> M p + T (M row-major 3x3) that turns right-handed by angle about the
// direction from b to a and keeps a fixed. False, with the identity, when a and b coincide.
bool QvMakeAxisRotation(double* matrix, double* translation, const float* a, const float* b,
                        double angle);
bool QvMakeAxisRotation(double* matrix, double* translation, const QvPlatform::QvHalfFloat* a,
                        const QvPlatform::QvHalfFloat* b, double angle);
bool QvMakeAxisRotation(double* matrix, double* translation, const double* a, const double* b,
                        double angle);

// In place over count points.
void QvRotateCoords(float* coords, const double* matrix, unsigned count);
void QvRotateCoords(double* coords, const double* matrix, unsigned count);
void QvTranslateCoords(float* coords, const double* translation, unsigned count);
void QvTranslateCoords(double* coords, const double* translation, unsigned count);

// out = p - q, widened to double.
void QvHalfPointDifference(double* out, const QvPlatform::QvHalfFloat* p,
                           const QvPlatform::QvHalfFloat* q);

// Atoms of a molecule, measured in the molecule's float coordinates. The distance and angle
// functions take the atoms as given; the dihedrals answer kQvMissingDihedral for a null atom.
double QvGetDistance2(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b);
double QvGetDistance(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b);
double QvGetAtomAngle(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                      const QvAtomBase* c);
double QvGetAtomDihedral(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                         const QvAtomBase* c, const QvAtomBase* d);
double QvGetAtomAbsDihedral(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                            const QvAtomBase* c, const QvAtomBase* d);
// The same as QvGetAtomAbsDihedral, under the name the point form has.
double QvAbsDihedral(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                     const QvAtomBase* c, const QvAtomBase* d);

}  // namespace QvChem

#endif
