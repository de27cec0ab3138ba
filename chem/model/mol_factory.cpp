/*
 * Turns a numeric kind into a new heap object of a concrete molecule class, either empty or built
 * from an existing molecule. Plain and multi-conformer kinds are chosen by a switch, while query
 * molecules have a single class whatever the kind. Database kinds go through two process-wide
 * maker pointers, which the install functions set and the factories read at each call. A maker
 * therefore has to be installed before the first request for its kind, or that request gets the
 * kind 1 class and a warning.
 */
#include "chem/model/mol_factory.h"

#include <atomic>  // the installed maker is read by any thread

#include "chem/model/graph_molecule.h"
#include "chem/model/mc_molecule.h"
#include "chem/model/mini_molecule.h"
#include "foundation/error_handler.h"

namespace QvChem {

namespace {

using QvSystem::QvErrorHandler;

// Constant-initialised to null, so a maker installed by a static initialiser in another source
// file is not overwritten later by this line.
std::atomic<QvMakeMolService> gMakeDatabaseMol{nullptr};
std::atomic<QvMakeMCMolService> gMakeDatabaseMCMol{nullptr};

// The database-backed kinds need the binary record subsystems, which this build lacks.
void WarnDatabaseKindUnavailable(const char* family) {
  QvErrorHandler::Warning("database-backed %s type is not available yet; kind 1 is used instead",
                          family);
}

}  // namespace

// A later call replaces the earlier maker, and null removes it. The result is the constant true,
// not a report on makeMol.
bool QvInstallDatabaseMolMaker(QvMakeMolService makeMol) {
  gMakeDatabaseMol.store(makeMol);
  return true;
}

bool QvInstallDatabaseMCMolMaker(QvMakeMCMolService makeMol) {
  gMakeDatabaseMCMol.store(makeMol);
  return true;
}

QvMolBase* QvNewMolBase(unsigned kind) {
  switch (kind) {
    case QvMolKind::Graph:
      return new QvGraphMolecule;
    case QvMolKind::Mini:
      return new QvMiniMol;
    case QvMolKind::Database:
      // The pointer is loaded once into a local, so the value tested is the value called even if
      // another thread installs null in between. The null argument tells the maker there is no
      // source molecule.
      if (QvMakeMolService make = gMakeDatabaseMol.load()) return make(nullptr);
      WarnDatabaseKindUnavailable("QvMolBase");
      return new QvGraphMolecule;
    // Kind 0 or 4, for example, lands here: it warns, then still yields a graph molecule.
    default:
      QvErrorHandler::Warning("nonexistent QvMolBase type requested");
      return new QvGraphMolecule;
  }
}

QvMolBase* QvNewMolBase(const QvMolBase& mol, unsigned kind) {
  switch (kind) {
    case QvMolKind::Graph:
      return new QvGraphMolecule(mol);
    case QvMolKind::Mini:
      return new QvMiniMol(mol);
    case QvMolKind::Database:
      // Here the maker gets a non-null source, which is how one function pointer serves both the
      // empty and the copying form.
      if (QvMakeMolService make = gMakeDatabaseMol.load()) return make(&mol);
      WarnDatabaseKindUnavailable("QvMolBase");
      return new QvGraphMolecule(mol);
    default:
      QvErrorHandler::Warning("nonexistent QvMolBase type requested");
      return new QvGraphMolecule(mol);
  }
}

QvMCMolBase* QvNewMCMolBase(unsigned kind) {
  switch (kind) {
    case QvMCMolKind::Float:
      return new QvMCMol<float>;
    case QvMCMolKind::Double:
      return new QvMCMol<double>;
    case QvMCMolKind::LongDouble:
      return new QvMCMol<long double>;
    case QvMCMolKind::HalfFloat:
      return new QvMCMol<QvPlatform::QvHalfFloat>;
    case QvMCMolKind::Database:
      if (QvMakeMCMolService make = gMakeDatabaseMCMol.load()) return make(nullptr);
      WarnDatabaseKindUnavailable("QvMCMolBase");
      return new QvMCMol<float>;
    // Kind 6 is the first value past the enum; it warns and gets float coordinates, as kind 1
    // does.
    default:
      QvErrorHandler::Warning("nonexistent QvMCMolBase type requested");
      return new QvMCMol<float>;
  }
}

QvMCMolBase* QvNewMCMolBase(const QvMolBase& mol, unsigned kind) {
  switch (kind) {
    case QvMCMolKind::Float:
      return new QvMCMol<float>(mol);
    case QvMCMolKind::Double:
      return new QvMCMol<double>(mol);
    case QvMCMolKind::LongDouble:
      return new QvMCMol<long double>(mol);
    case QvMCMolKind::HalfFloat:
      return new QvMCMol<QvPlatform::QvHalfFloat>(mol);
    case QvMCMolKind::Database:
      if (QvMakeMCMolService make = gMakeDatabaseMCMol.load()) return make(&mol);
      WarnDatabaseKindUnavailable("QvMCMolBase");
      return new QvMCMol<float>(mol);
    default:
      QvErrorHandler::Warning("nonexistent QvMCMolBase type requested");
      return new QvMCMol<float>(mol);
  }
}

QvQMolBase* QvNewQMolBase(unsigned kind) {
  // The warning does not stop the call: kind 2 is reported, then served by the same class as kind
  // 1.
  if (kind != QvQMolKind::Graph) QvErrorHandler::Warning("nonexistent QvQMolBase type requested");
  return new QvQueryMolecule;
}

QvQMolBase* QvNewQMolBase(const QvMolBase& mol, unsigned kind) {
  if (kind != QvQMolKind::Graph) QvErrorHandler::Warning("nonexistent QvQMolBase type requested");
  return new QvQueryMolecule(mol);
}

// Wraps the raw factory's result, so an unknown kind warns once, there.
std::unique_ptr<QvQMolBase> QvNewQMolBasePtr(unsigned kind) {
  return std::unique_ptr<QvQMolBase>(QvNewQMolBase(kind));
}

std::unique_ptr<QvQMolBase> QvNewQMolBasePtr(const QvMolBase& mol, unsigned kind) {
  return std::unique_ptr<QvQMolBase>(QvNewQMolBase(mol, kind));
}

}  // namespace QvChem
