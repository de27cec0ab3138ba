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

// The molecule size from which a generation releases the interpreter lock: on smaller
// molecules handing the lock to another thread and back costs more than the work.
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
