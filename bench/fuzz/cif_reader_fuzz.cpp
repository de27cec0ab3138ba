// libFuzzer target for CIF reading through the molecule streams: the input is a CIF stream
// (its first byte picks CIF or mmCIF as the stream's format and whether every alternate
// location is kept), every molecule of it is read with the stream's perception steps, and what
// was read is written as PDB and as CIF. A small-molecule structure written as CIF must read
// back, without filters, to as many atoms or fail its checks. Nothing may crash, hang or leak.
// Built by bench/fuzz/fuzz.sh.

#include <cstddef>
#include <cstdint>
#include <string>

#include "chem/formats/mol_format.h"
#include "chem/formats/mol_stream.h"
#include "chem/model/graph_molecule.h"
#include "chem/model/residue.h"
#include "chem/structure/cif_assembly.h"
#include "chem/structure/cif_writer.h"
#include "chem/structure/pdb_writer.h"
#include "foundation/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    QvSystem::QvErrorHandler::SetErrorsFatal(false);
    return true;
  }();
  (void)silenced;
  if (size == 0) return 0;
  QvSystem::QvScopedErrorLevel level(QvSystem::QvErrorLevel::Silent);
  const unsigned choice = data[0];
  QvChem::qvmolistream in;
  in.SetFormat((choice & 1) ? QvChem::QvFormat::MMCIF : QvChem::QvFormat::CIF);
  if (choice & 2) in.SetFlavor(QvChem::QvFormat::MMCIF, 0x407F);
  if (!in.openstring(reinterpret_cast<const char*>(data) + 1, size - 1)) return 0;
  QvChem::qvmolostream out;
  out.SetFormat(QvChem::QvFormat::CIF);
  out.openstring();
  QvChem::QvGraphMolecule mol;
  for (int record = 0; record < 16 && in.ReadOneMolecule(mol); ++record) {
    std::string pdb;
    QvChem::QvPDBText(mol, (choice & 4) ? 0x3FF : 0x344, pdb);
    out.WriteRecord(mol);
    std::string cif;
    if (!QvChem::QvHasResidues(mol) && QvChem::QvSmallMoleculeCIFText(mol, cif)) {
      QvChem::qvmolistream again;
      QvChem::QvGraphMolecule back;
      if (QvChem::QvReadSmallMoleculeCIF(again, back, "fuzz", cif, 0) &&
          back.NumAtoms() != mol.NumAtoms())
        __builtin_trap();
    }
    mol.Clear();
  }
  return 0;
}
