/*
 * Prints how one SMARTS pattern matches one SMILES molecule, both taken from environment
 * variables, with one line of pattern->target atom index pairs per match.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include "chem/model/graph_molecule.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/subsearch.h"
#include "chem/model/mol_handles.h"
#include "fp/descriptors/compute_context.h"
TEST(ZZDebug, Print) {
  const char* env = getenv("DBG_SMILES"); const char* pat = getenv("DBG_SMARTS");
  // Without DBG_SMILES the test skips, so ordinary runs stay unaffected.
  if (!env) GTEST_SKIP();
  QvChem::QvGraphMolecule mol0; QvChem::QvSmilesToMol(mol0, env);
  QvFP::ComputeContext ctx(mol0);
  // The search runs on the molecule perceived by the context, not on the freshly parsed mol0.
  QvChem::QvGraphMol mol(ctx.PerceivedMolecule().Get());
  QvChem::QvSubSearch s(pat); s.SetMaxMatches(0);
  QvChem::QvPrepareSearch(mol.Get(), s);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> m(s.Match(mol.Get(), true));
  for (; m && m->IsValid(); m->Next()) {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchPair<QvChem::QvAtomBase>>> p(m->Target()->GetAtoms());
    for (; p && p->IsValid(); p->Next()) printf("%u->%u ", p->Target()->pattern->GetIdx(), p->Target()->target->GetIdx());
    printf("\n");
  }
}
