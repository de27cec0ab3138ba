// Torsion angles of a conformer: reading the signed angle a-b-c-d, and setting it by turning
// the atoms on c's side of the b-c bond. Plain geometry over the conformer's coordinates.

#ifndef QV_CHEM_MODEL_CONF_TORSION_H
#define QV_CHEM_MODEL_CONF_TORSION_H

namespace QvChem {

class QvAtomBase;
class QvConfBase;

// Radians in (-pi, pi], in the conformer's own storage precision; the largest float value
// when an atom is null or not the conformer's, 0 when the geometry is degenerate.
double QvConfGetTorsion(const QvConfBase& conf, const QvAtomBase* a, const QvAtomBase* b,
                        const QvAtomBase* c, const QvAtomBase* d);

// Turns the atoms on c's side of the b-c bond about it until a-b-c-d has the given angle.
// False, with the coordinates unchanged, when b and c are not bonded, their bond is in a
// ring (flagged or not), a is on c's side or d is not, an atom is null or of another
// molecule, the b-c axis has no length, or the angle is not finite.
bool QvConfSetTorsion(QvConfBase& conf, const QvAtomBase* a, const QvAtomBase* b,
                      const QvAtomBase* c, const QvAtomBase* d, double angle);

}  // namespace QvChem

#endif
