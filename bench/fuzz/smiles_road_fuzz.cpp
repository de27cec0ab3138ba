// libFuzzer target for the whole SMILES road. The input's first line is a SMILES, an optional
// second line a SMARTS (else the SMILES is used as the pattern too). The SMILES is read in every
// parser mode, then taken through perception, ranking, CIP labels, kekulization, hydrogens as
// atoms, substructure search, the writer, Morgan fingerprints, the RDKit-compatible
// descriptor row, the Mordred-compatible row (as parsed, and with the hydrogens as atoms placed
// on a helix so that the 3D groups run too) and the screen preparation with its 28 ring counts. When every atom has a usual valence, written text must read back to the same
// heavy atoms and write again to the same canonical text (lenient reading accepts a carbon
// with six bonds, which no aromatic form can hold); a broken promise aborts, so the fuzzer
// keeps the input. QV_FUZZ_CHECKS=0 turns the promises off to hunt crashes only. Built by
// bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "chem/model/graph_molecule.h"
#include "chem/perception/cip.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/kekulize.h"
#include "chem/perception/valence.h"
#include "chem/screens/ring_patterns.h"
#include "chem/screens/screen_preparation.h"
#include "chem/smiles/canonical_rank.h"
#include "chem/smiles/prepare_search.h"
#include "chem/smiles/smiles_flag.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_to_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/smiles/subsearch.h"
#include "foundation/error_handler.h"
#include "fp/core/morgan_generator.h"
#include "fp/mordred/mordred_descriptor_schema.h"
#include "fp/mordred/mordred_descriptor_source.h"
#include "fp/sources/rdkit_descriptor_schema.h"
#include "fp/sources/rdkit_descriptor_source.h"

namespace {

using QvChem::QvGraphMolecule;

bool ChecksOn() {
  static const bool on = [] {
    const char* value = std::getenv("QV_FUZZ_CHECKS");
    return value == nullptr || value[0] != '0';
  }();
  return on;
}

bool UsualValences(const QvGraphMolecule& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (!QvChem::QvIsNormalValence(*atoms->Target())) return false;
  return true;
}

// Hydrogens as atoms may be written as counts, so only the other atoms must come back.
unsigned HeavyAtoms(const QvGraphMolecule& mol) {
  unsigned count = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) count += atoms->Target()->GetAtomicNum() != 1;
  return count;
}

void Broken(const char* promise, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "broken promise: %s\n  %s\n  %s\n", promise, first.c_str(), second.c_str());
  std::abort();
}

void Parse(const std::string& smiles) {
  for (unsigned variant = 0; variant < 4; ++variant) {
    QvChem::QvSmilesParserOptions options;
    options.strict = (variant & 1) != 0;
    options.noKekulize = (variant & 2) != 0;
    options.extensions = true;
    QvGraphMolecule mol;
    QvChem::QvParseSmiles(mol, smiles.c_str(), options);
  }
}

void Perceive(const QvGraphMolecule& mol) {
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) QvChem::QvPerceiveAtomCIPStereo(mol, *atoms->Target());
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) QvChem::QvPerceiveBondCIPStereo(mol, *bonds->Target());

  QvGraphMolecule kekule;
  kekule.Assign(mol);
  QvChem::QvKekulize(kekule);

  QvGraphMolecule withH;
  withH.Assign(mol);
  QvChem::QvAddExplicitHydrogens(withH, false, false);
  QvChem::QvCanonicalOrderAtoms(withH);
  QvChem::QvCreateSmiles(withH);
  QvChem::QvSuppressHydrogens(withH, false, true, false);
  QvChem::QvCreateSmiles(withH);
}

void Search(const QvGraphMolecule& mol, const std::string& smarts) {
  QvChem::QvSubSearch search(smarts.c_str());
  if (!search.IsValid()) return;
  search.SetMaxMatches(64);
  search.SetWarnHydrogens(false);
  QvGraphMolecule target;
  target.Assign(mol);
  QvChem::QvPrepareSearch(target, search);
  search.SingleMatch(target);
  for (bool unique : {false, true}) {
    std::unique_ptr<QvSystem::QvIterBase<QvChem::QvMatchBase>> matches(
        search.Match(target, unique));
    for (unsigned n = 0; matches && matches->IsValid() && n < 64; ++n) matches->Next();
  }
}

void Write(const QvGraphMolecule& mol) {
  static const unsigned kFlagSets[] = {
      QvChem::QvSmilesFlag::Default,
      QvChem::QvSmilesFlag::Default | QvChem::QvSmilesFlag::Kekule |
          QvChem::QvSmilesFlag::ExplicitBonds | QvChem::QvSmilesFlag::Hydrogens,
      QvChem::QvSmilesFlag::Default | QvChem::QvSmilesFlag::ImplicitHCount |
          QvChem::QvSmilesFlag::EnhancedStereo | QvChem::QvSmilesFlag::AtomNames,
      QvChem::QvSmilesFlag::Isotopes | QvChem::QvSmilesFlag::AtomMaps,  // input order
  };
  for (unsigned flags : kFlagSets) QvChem::QvCreateSmiles(mol, flags);

  const std::string canonical = QvChem::QvCreateSmiles(mol);
  if (!ChecksOn() || !UsualValences(mol)) return;
  QvGraphMolecule back;
  if (!QvChem::QvSmilesToMol(back, canonical)) Broken("written SMILES reads back", canonical, "");
  if (HeavyAtoms(back) != HeavyAtoms(mol))
    Broken("read back with every heavy atom", canonical, QvChem::QvCreateSmiles(back));
  const std::string again = QvChem::QvCreateSmiles(back);
  if (again != canonical) Broken("canonical text is a fixed point", canonical, again);
}

void Fingerprint(const QvGraphMolecule& mol) {
  QvFP::MorganOptions plain;
  QvFP::MakeMorganFingerprint(mol, plain);
  QvFP::MorganOptions rich;
  rich.radius = 3;
  rich.use_chirality = true;
  rich.use_features = true;
  rich.include_redundant_environments = true;
  QvFP::MakeMorganFingerprintWithMapping(mol, rich);
  QvFP::MakeMorganSparseCountFingerprint(mol, rich);
  rich.count_simulation = true;
  QvFP::MakeMorganFingerprint(mol, rich);
}

// The RDKit-compatible row: no group may crash, hang or throw on a molecule that parsed.
void Describe(const QvGraphMolecule& mol) {
  const QvFP::DescriptorSet row = QvFP::MakeRDKitDescriptors(mol);
  if (row.SchemaPtr().get() != QvFP::RDKitDescriptorSchema().get())
    Broken("the row is bound to its schema", QvChem::QvCreateSmiles(mol), "");
}

// The Mordred-compatible row of the molecule as parsed and of a 3D copy: atoms 1.2 apart on a
// helix of 4 per turn, so that neighbours overlap and the surface areas meet buried points.
void DescribeMordred(const QvGraphMolecule& mol) {
  const QvFP::DescriptorSet flat = QvFP::MakeMordredDescriptors(mol);
  if (flat.SchemaPtr().get() != QvFP::MordredDescriptorSchema().get())
    Broken("the Mordred row is bound to its schema", QvChem::QvCreateSmiles(mol), "");
  QvGraphMolecule solid(mol);
  QvChem::QvAddExplicitHydrogens(solid, false, false);
  std::unique_ptr<QvSystem::QvIterBase<QvChem::QvAtomBase>> atoms(solid.GetAtoms());
  for (unsigned k = 0; atoms->IsValid(); atoms->Next(), ++k)
    solid.SetCoords(atoms->Target(), 1.2 * ((k & 3) == 1) - 1.2 * ((k & 3) == 3),
                    1.2 * ((k & 3) == 0) - 1.2 * ((k & 3) == 2), 0.5 * k);
  solid.SetDimension(3);
  QvFP::MakeMordredDescriptors(solid);
}

}  // namespace

// A screen works on its own copy: preparation folds the hydrogens and perceives anew.
void Screen(const QvGraphMolecule& mol) {
  QvGraphMolecule copy(mol);
  QvChem::QvFoldAllHydrogens(copy);
  QvChem::QvPerceiveScreenMolecule(copy);
  for (unsigned size = 3; size <= 30; ++size) QvChem::QvCountRingsOfSize(copy, size);
  QvChem::QvHasBridgedRingOrHighDegreeRingAtom(copy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  const std::string smiles = text.substr(0, newline);
  const std::string smarts = newline == std::string::npos ? smiles : text.substr(newline + 1);

  Parse(smiles);
  QvGraphMolecule mol;
  if (!QvChem::QvSmilesToMol(mol, smiles)) return 0;
  Write(mol);
  Perceive(mol);
  Search(mol, smarts);
  Fingerprint(mol);
  Describe(mol);
  DescribeMordred(mol);
  Screen(mol);
  return 0;
}
