// The entries every fingerprint generator family shares: the reusable generator class and
// the one-shot functions of a molecule and an options record. A generation of a molecule
// big enough runs without the interpreter lock, on a copy of the options made before the
// lock is released; the molecule is converted first, so its errors win when both arguments
// are bad.

#ifndef QV_PYTHON_QVFP_GENERATORS_H
#define QV_PYTHON_QVFP_GENERATORS_H

#include "python/qvfp_types.h"

namespace QvFPMethods {

template <class Options>
constexpr auto kOptionsReference = QvPy::ClassTraits<Options>::cname + " const &";

// The molecule size from which a generation releases the interpreter lock. Each release
// and retake hands the lock to another thread; with four threads calling at once that
// costs 10 to 20 us of wall time per call, more than a call on a molecule of 20 atoms
// takes. Measured with four threads sharing one generator, releasing always against one
// thread keeping the lock, on joined NCI molecules of 27 to 140 atoms: releasing pays from
// about 55 atoms for Morgan r2, 48 for Atom Pair (whose work grows with the square of the
// size) and 80 for Topological Torsions; with two threads it pays from about 35.
template <class Options>
constexpr unsigned kReleaseFromAtoms = 0;
template <>
constexpr unsigned kReleaseFromAtoms<QvFP::MorganOptions> = 56;
template <>
constexpr unsigned kReleaseFromAtoms<QvFP::AtomPairOptions> = 48;
template <>
constexpr unsigned kReleaseFromAtoms<QvFP::TopologicalTorsionsOptions> = 80;

template <class Options>
constexpr QvPy::Policy kGenerationPolicy = QvPy::NoGilFromAtoms<kReleaseFromAtoms<Options>>;

// Name(mol, options) -> what Function returns.
template <QvPy::FixedText Name, auto Function, class Options>
constexpr auto GenerationFunction() {
  return QvPy::def<Name, Function, kGenerationPolicy<Options>>(
      QvPy::arg<"QvChem::QvMolBase const &">(),
      QvPy::arg<kOptionsReference<Options>, QvPy::Snapshot>());
}

// new_<G>(options), <G>_Fingerprint(generator, mol), <G>_Options(generator) and the class
// entries. Options() is a copy: the generator's storage is sized from the options it was
// built with, so they must not change under it.
template <class Generator, class Options>
constexpr auto GeneratorEntries() {
  return QvPy::Table(
      QvPy::ctor<Generator, Options>(QvPy::arg<QvPy::ClassTraits<Options>::cname>()),
      QvPy::method<"Fingerprint", &Generator::Fingerprint, kGenerationPolicy<Options>>(
          QvPy::arg<"QvChem::QvMolBase const &">()),
      QvPy::method<"Options", &Generator::Options>(),
      QvPy::class_entries<Generator>());
}

}  // namespace QvFPMethods

#endif
