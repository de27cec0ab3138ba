/*
 * Measures angles, dihedrals and distances, and builds and applies rotations about an axis. The
 * public overloads differ mainly in storage type: they widen their points to a double Vec and hand
 * them to one shared kernel, Angle, Dihedral or AxisRotation, so a change there reaches every
 * storage form. The atom functions fetch float coordinates from the molecule first and then use
 * the same kernels. A rigid motion takes three calls in order: make matrix and translation, rotate
 * the points, then translate them.
 */
#include "chem/model/geometry.h"

#include <cmath>

#include "chem/model/mol_base.h"

namespace QvChem {

namespace {

struct Vec {
  double x, y, z;
};

template <class T>
Vec Widen(const T* p) {
  // The step through float lets one template serve both float and QvHalfFloat, which converts to
  // float itself.
  return {double(float(p[0])), double(float(p[1])), double(float(p[2]))};
}
// Overload resolution prefers this non-template form for double points; without it the template
// would round them to float.
Vec Widen(const double* p) { return {p[0], p[1], p[2]}; }

Vec operator-(const Vec& p, const Vec& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
double Dot(const Vec& p, const Vec& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
Vec Cross(const Vec& p, const Vec& q) {
  return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}

double Angle(const Vec& p1, const Vec& p2, const Vec& p3) {
  const Vec v = p3 - p2, w = p1 - p2;
  const double length = std::sqrt(Dot(v, v) * Dot(w, w));
  if (length == 0.0) return 0.0;
  // Rounding can carry the quotient slightly past 1 or -1 for nearly straight arms, where acos
  // would return NaN, so both ends are answered before the call.
  const double cosine = Dot(v, w) / length;
  if (cosine >= 1.0) return 0.0;
  if (cosine <= -1.0) return M_PI;
  return std::acos(cosine);
}

double Dihedral(const Vec& p1, const Vec& p2, const Vec& p3, const Vec& p4) {
  const Vec b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3;
  const Vec n1 = Cross(b1, b2), n2 = Cross(b2, b3);
  const double length = std::sqrt(Dot(n1, n1) * Dot(n2, n2));
  // A normal vanishes when three successive points lie on one line or two neighbours coincide; the
  // torsion is then undefined and the division below would be by zero.
  if (length == 0.0) return 0.0;
  const double cosine = Dot(n1, n2) / length;
  if (cosine >= 1.0) return 0.0;
  if (cosine <= -1.0) return M_PI;  // never -pi: the range is half-open
  const double angle = std::acos(cosine);
  // acos gives only the magnitude; the side of the p2-p3-p4 plane that b1 points to gives the
  // sign. For (1,0,0), (0,0,0), (0,0,1), (0,1,1), n1 is (0,1,0) and n2 is (-1,0,0), so the cosine
  // is 0, Dot(b1, n2) is 1 and the result is +pi/2.
  return Dot(b1, n2) >= 0.0 ? angle : -angle;
}

// axis runs from a to b; the matrix turns right-handed about its reverse, and T = a - M a
// keeps a fixed.
bool AxisRotation(double* m, double* t, const Vec& a, const Vec& axis, double theta) {
  const double length2 = Dot(axis, axis);
  // Without a direction the scaling below would divide by zero. The identity with a zero
  // translation leaves points unmoved even if the caller ignores the false result.
  if (length2 == 0.0) {
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
    t[0] = t[1] = t[2] = 0.0;
    return false;
  }
  const double inv = 1.0 / std::sqrt(length2);
  const double ux = axis.x * inv, uy = axis.y * inv, uz = axis.z * inv;
  const double c = std::cos(theta), s = std::sin(theta), k = 1.0 - c;
  // The signs of the s terms are the transpose of the usual right-handed matrix about u, which
  // reverses the turn. With the axis along +z and theta pi/2, (1,0,0) goes to (0,-1,0).
  m[0] = k * ux * ux + c, m[1] = k * ux * uy + s * uz, m[2] = k * ux * uz - s * uy;
  m[3] = k * ux * uy - s * uz, m[4] = k * uy * uy + c, m[5] = k * uy * uz + s * ux;
  m[6] = k * ux * uz + s * uy, m[7] = k * uy * uz - s * ux, m[8] = k * uz * uz + c;
  t[0] = a.x - (m[0] * a.x + m[1] * a.y + m[2] * a.z);
  t[1] = a.y - (m[3] * a.x + m[4] * a.y + m[5] * a.z);
  t[2] = a.z - (m[6] * a.x + m[7] * a.y + m[8] * a.z);
  return true;
}

template <class T>
void RotateOne(T* p, const double* m) {
  // All three inputs are read before the first write, because the point is overwritten in place
  // and each output needs the old x, y and z.
  const double x = p[0], y = p[1], z = p[2];
  p[0] = T(m[0] * x + m[1] * y + m[2] * z);
  p[1] = T(m[3] * x + m[4] * y + m[5] * z);
  p[2] = T(m[6] * x + m[7] * y + m[8] * z);
}

Vec AtomPoint(const QvMolBase& mol, const QvAtomBase* atom) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  mol.GetCoords(atom, x, y, z);
  return {x, y, z};
}

}  // namespace

double QvGetAngle(const float* p1, const float* p2, const float* p3) {
  return Angle(Widen(p1), Widen(p2), Widen(p3));
}

double QvGetAngle(const double* p1, const double* p2, const double* p3) {
  return Angle(Widen(p1), Widen(p2), Widen(p3));
}

double QvGetDihedral(const float* p1, const float* p2, const float* p3, const float* p4) {
  return Dihedral(Widen(p1), Widen(p2), Widen(p3), Widen(p4));
}

double QvGetDihedral(const QvPlatform::QvHalfFloat* p1, const QvPlatform::QvHalfFloat* p2,
                     const QvPlatform::QvHalfFloat* p3, const QvPlatform::QvHalfFloat* p4) {
  return Dihedral(Widen(p1), Widen(p2), Widen(p3), Widen(p4));
}

double QvGetDihedral(const double* p1, const double* p2, const double* p3, const double* p4) {
  return Dihedral(Widen(p1), Widen(p2), Widen(p3), Widen(p4));
}

double QvAbsDihedral(const float* p1, const float* p2, const float* p3, const float* p4) {
  return std::fabs(QvGetDihedral(p1, p2, p3, p4));
}

// With a and b as the middle points p2 and p3 of a dihedral, moving p4 by the result lowers the
// dihedral by angle, and moving p1 instead raises it, up to whole turns.
bool QvMakeAxisRotation(double* matrix, double* translation, const float* a, const float* b,
                        double angle) {
  const Vec pa = Widen(a);
  return AxisRotation(matrix, translation, pa, Widen(b) - pa, angle);
}

bool QvMakeAxisRotation(double* matrix, double* translation, const QvPlatform::QvHalfFloat* a,
                        const QvPlatform::QvHalfFloat* b, double angle) {
  double difference[3];
  // The order b, a gives b - a, the same a-to-b axis as in the other overloads.
  QvHalfPointDifference(difference, b, a);
  const Vec axis{difference[0], difference[1], difference[2]};
  return AxisRotation(matrix, translation, Widen(a), axis, angle);
}

bool QvMakeAxisRotation(double* matrix, double* translation, const double* a, const double* b,
                        double angle) {
  const Vec pa = Widen(a);
  return AxisRotation(matrix, translation, pa, Widen(b) - pa, angle);
}

void QvRotateCoords(float* coords, const double* matrix, unsigned count) {
  unsigned i = 0;
  // Whole blocks of four points go first and the loop below takes the rest: for count 6, points 0
  // to 3 here, then 4 and 5.
  for (; i + 4 <= count; i += 4) {
    RotateOne(coords + 3 * i, matrix);
    RotateOne(coords + 3 * i + 3, matrix);
    RotateOne(coords + 3 * i + 6, matrix);
    RotateOne(coords + 3 * i + 9, matrix);
  }
  for (; i < count; ++i) RotateOne(coords + 3 * i, matrix);
}

void QvRotateCoords(double* coords, const double* matrix, unsigned count) {
  for (unsigned i = 0; i < count; ++i) RotateOne(coords + 3 * i, matrix);
}

void QvTranslateCoords(float* coords, const double* translation, unsigned count) {
  // The shift is rounded to float once and added in float, unlike the rotation, which sums in
  // double and rounds only its result.
  const float tx = float(translation[0]), ty = float(translation[1]), tz = float(translation[2]);
  for (unsigned i = 0; i < count; ++i) {
    coords[3 * i] += tx;
    coords[3 * i + 1] += ty;
    coords[3 * i + 2] += tz;
  }
}

void QvTranslateCoords(double* coords, const double* translation, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    coords[3 * i] += translation[0];
    coords[3 * i + 1] += translation[1];
    coords[3 * i + 2] += translation[2];
  }
}

void QvHalfPointDifference(double* out, const QvPlatform::QvHalfFloat* p,
                           const QvPlatform::QvHalfFloat* q) {
  for (int i = 0; i < 3; ++i) out[i] = double(float(p[i])) - double(float(q[i]));
}

double QvGetDistance2(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b) {
  const Vec d = AtomPoint(mol, a) - AtomPoint(mol, b);
  return Dot(d, d);
}

double QvGetDistance(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b) {
  return std::sqrt(QvGetDistance2(mol, a, b));
}

double QvGetAtomAngle(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                      const QvAtomBase* c) {
  return Angle(AtomPoint(mol, a), AtomPoint(mol, b), AtomPoint(mol, c));
}

double QvGetAtomDihedral(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                         const QvAtomBase* c, const QvAtomBase* d) {
  // Tested before any coordinates are fetched, so the molecule is never asked about a null atom
  // here.
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return kQvMissingDihedral;
  return Dihedral(AtomPoint(mol, a), AtomPoint(mol, b), AtomPoint(mol, c), AtomPoint(mol, d));
}

double QvGetAtomAbsDihedral(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                            const QvAtomBase* c, const QvAtomBase* d) {
  const double angle = QvGetAtomDihedral(mol, a, b, c, d);
  // A real dihedral is at most pi in magnitude, so it cannot be mistaken for the missing value,
  // which is returned unchanged and compares exactly.
  return angle == kQvMissingDihedral ? angle : std::fabs(angle);
}

double QvAbsDihedral(const QvMolBase& mol, const QvAtomBase* a, const QvAtomBase* b,
                     const QvAtomBase* c, const QvAtomBase* d) {
  return QvGetAtomAbsDihedral(mol, a, b, c, d);
}

}  // namespace QvChem
