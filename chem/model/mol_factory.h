// Factories that make molecules by implementation kind, so that code needing a molecule of
// its own never names an implementation class. Every result is owned by the caller.

#ifndef QV_CHEM_MODEL_MOL_FACTORY_H
#define QV_CHEM_MODEL_MOL_FACTORY_H

#include <memory>  // the owning forms of the query factory

#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "chem/model/query_molecule.h"

namespace QvChem {

// Molecule kinds: 1 graph, 2 database-backed, 3 mini.
namespace QvMolKind {
enum : unsigned { Graph = 1, Database = 2, Mini = 3 };
}
// Multi-conformer kinds by coordinate type: 1 float, 2 double, 3 long double, 4 half float,
// 5 database-backed.
namespace QvMCMolKind {
enum : unsigned { Float = 1, Double = 2, LongDouble = 3, HalfFloat = 4, Database = 5 };
}
namespace QvQMolKind {
enum : unsigned { Graph = 1 };
}

// An unknown kind, or one not available in this build, is reported as a warning and
// served by kind 1.
QvMolBase* QvNewMolBase(unsigned kind = QvMolKind::Graph);
// A copy of mol as a molecule of the kind.
QvMolBase* QvNewMolBase(const QvMolBase& mol, unsigned kind = QvMolKind::Graph);
QvMCMolBase* QvNewMCMolBase(unsigned kind = QvMCMolKind::Float);
// The graph and data of mol with its coordinates as the first conformer.
QvMCMolBase* QvNewMCMolBase(const QvMolBase& mol, unsigned kind = QvMCMolKind::Float);
QvQMolBase* QvNewQMolBase(unsigned kind = QvQMolKind::Graph);
QvQMolBase* QvNewQMolBase(const QvMolBase& mol, unsigned kind = QvQMolKind::Graph);
std::unique_ptr<QvQMolBase> QvNewQMolBasePtr(unsigned kind = QvQMolKind::Graph);
std::unique_ptr<QvQMolBase> QvNewQMolBasePtr(const QvMolBase& mol,
                                             unsigned kind = QvQMolKind::Graph);

// The record-backed molecule kinds live with the binary records, a layer above; that layer
// installs their makers at start-up (null leaves a kind to kind 1, with the warning). True,
// so that it can initialise a static.
using QvMakeMolService = QvMolBase* (*)(const QvMolBase* source);
bool QvInstallDatabaseMolMaker(QvMakeMolService makeMol);
// The same for the record-backed multi-conformer kind 5.
using QvMakeMCMolService = QvMCMolBase* (*)(const QvMolBase* source);
bool QvInstallDatabaseMCMolMaker(QvMakeMCMolService makeMol);

}  // namespace QvChem

#endif
