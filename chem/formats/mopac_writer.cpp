/*
 * Builds the whole input deck for one molecule as text and hands it to the stream in a single
 * write. The keyword line, which carries a net charge other than 0, is followed by the comment and
 * title lines and then by one line per atom. For internal coordinates each atom's position passes
 * through a QvZMatrixBuilder, which replaces it with distance, angle and dihedral against the
 * atoms just before it. Atoms must therefore reach the builder in the order in which they are
 * written, with a fresh builder for each molecule.
 */
#include "chem/formats/mopac_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "chem/formats/coordinate_checks.h"
#include "chem/formats/mol2_writer.h"  // QvHasPartialCharges
#include "chem/model/element_data.h"
#include "chem/model/geometry.h"
#include "chem/model/tag_data.h"
#include "foundation/kept_scratch.h"

namespace QvChem {

namespace {

constexpr double kDegrees = 57.29577951308232;

float Distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char line[1200];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so the count is capped at the 1199
  // characters that line can hold besides its terminator.
  if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

}  // namespace

// Overwrites p with its internal coordinates, so the caller must be done with the Cartesian
// values. Terms that have no reference atom yet stay 0: the first position gives 0, 0, 0, the
// second a distance only, the third a distance and an angle.
void QvZMatrixBuilder::Next(float* p) {
  float result[3] = {0, 0, 0};
  if (seen_ == 0) {
    newest_ = 0;
  } else if (seen_ == 1) {
    result[0] = Distance(p, slots_[0]);
    newest_ = 1;
  } else if (seen_ == 2) {
    result[0] = Distance(p, slots_[1]);
    result[1] = static_cast<float>(QvGetAngle(p, slots_[1], slots_[0]));
    newest_ = 2;
  } else {
    // The three slots form a ring: P is the last position, Q the one before it and R the oldest.
    // With newest_ = 2 they are 2, 1 and 0; the new position then replaces slot 0, so the next
    // call uses 0, 2 and 1.
    const unsigned P = newest_, Q = (newest_ + 2) % 3, R = (newest_ + 1) % 3;
    result[0] = Distance(p, slots_[P]);
    result[1] = static_cast<float>(QvGetAngle(p, slots_[P], slots_[Q]));
    result[2] = static_cast<float>(QvGetDihedral(p, slots_[P], slots_[Q], slots_[R]));
    newest_ = R;
  }
  // The position is stored before p is overwritten below; in the other order the slot would hold
  // internal coordinates and spoil the next three results.
  for (int k = 0; k < 3; ++k) slots_[newest_][k] = p[k];
  if (seen_ < 3) ++seen_;
  for (int k = 0; k < 3; ++k) p[k] = result[k];
}

int QvGetNetCharge(const QvMolBase& mol) {
  double partial = 0;
  int formal = 0;
  bool anyPartial = false;
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const double q = it->Target()->GetPartialCharge();
    // q == q is false for NaN, so a NaN charge neither enters the sum nor counts as a partial
    // charge.
    if (q == q && q != 0) {
      anyPartial = true;
      partial += q;
    }
    formal += it->Target()->GetFormalCharge();
  }
  if (!anyPartial) return formal;
  // The cast cuts toward zero, so half a unit is added away from zero first: -0.6 becomes -1.1 and
  // then -1, while 0.4 becomes 0.9 and then 0.
  return static_cast<int>(partial >= 0 ? partial + 0.5 : partial - 0.5);
}

bool QvWriteMOPACFile(qvmolostream& out, const QvMolBase& mol, unsigned flavour) {
  // This test runs before any output, so a molecule refused here leaves the stream untouched.
  if (!QvCheckCoordinatesForWriting(mol, "MOPAC")) return false;
  const bool cartesian = (flavour & 0x1) != 0;
  static thread_local std::string text;
  const QvSystem::QvScratchScope trim(text);
  // The buffer outlives the call on its thread, so it may still hold text from an earlier
  // molecule.
  text.clear();
  if (cartesian) text += "XYZ ";
  const int charge = QvGetNetCharge(mol);
  if (charge != 0) Append(text, "CHARGE=%d ", charge);
  text += "AM1\n";
  const char* comment = QvGetMolComment(mol);
  if (comment != nullptr) text += comment;
  // The line ends are written even without a comment or title, which keeps the first atom on the
  // fourth line.
  text += '\n';
  const char* title = mol.GetTitle();
  if (title != nullptr) text += title;
  text += '\n';
  const bool charges = !cartesian && (flavour & 0x2) && QvHasPartialCharges(mol);
  QvZMatrixBuilder builder;
  int i = 0;
  QvSystem::QvOwnedIter<QvAtomBase> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next(), ++i) {
    const QvAtomBase* atom = it->Target();
    const char* symbol = QvGetAtomicSymbol(atom->GetAtomicNum());
    if (*symbol == '\0') symbol = "Xx";
    float p[3] = {0, 0, 0};
    mol.GetCoords(atom, p[0], p[1], p[2]);
    if (cartesian) {
      Append(text, " %3s %10.5f 1 %10.5f 1 %10.5f 1", symbol, p[0], p[1], p[2]);
    } else {
      builder.Next(p);
      // Reference atoms are numbered from 1, so the index i is also the number of the atom just
      // before this one. The fourth atom (i = 3) refers to 3, 2 and 1, the second (i = 1) to 1, 0
      // and 0. These must name the same atoms that the builder measured against.
      const int a = i == 0 ? 0 : i;
      const int b = i < 2 ? 0 : i - 1;
      const int c = i < 3 ? 0 : i - 2;
      Append(text, " %3s %10.5f 1 %10.5f 1 %10.5f 1 %4d %4d %4d", symbol, p[0],
             p[1] * kDegrees, p[2] * kDegrees, a, b, c);
      if (charges) Append(text, " %8.5f", atom->GetPartialCharge());
    }
    text += '\n';
  }
  text += '\n';
  out.GetStream().write(text);
  return out.IsValid();
}

}  // namespace QvChem
