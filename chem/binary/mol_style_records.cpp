/*
 * Moves a molecule's depiction styles to and from a binary record whose body is JSON text. The
 * graph and multi-conformer readers share one parsing routine, and the two writers share one
 * routine that maps atom indices to positions before it makes the text. The graph writer passes
 * over a multi-conformer molecule, which leaves that record to the multi-conformer writer.
 */
#include "chem/binary/mol_style_records.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/depict/style_json.h"
#include "chem/depict/style_model.h"
#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

QvBReturn ReadStyles(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length) {
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  // The text is a view into body, without a copy or a terminating zero, so body must stay alive
  // and unchanged until the parse has returned.
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  return QvStylesFromJSON(mol, text, false) ? QvBReturn::Success : QvBReturn::CheckFailed;
}

bool WriteStyles(QvPlatform::qvostream& out, const QvMolBase& mol, const char* tag) {
  // A molecule without a style list gets no record at all, and that counts as success.
  if (!QvHasStyleList(mol)) return true;
  // Atoms are stored, and read back numbered, in the molecule's atom order.
  std::vector<uint32_t> atomPosition(mol.GetMaxAtomIdx(), 0);
  // Atoms with indices 0, 2 and 3, met in that order, get positions 0, 1 and 2, so the unused
  // index 1 leaves no gap in the stored numbering.
  uint32_t position = 0;
  std::unique_ptr<QvSystem::QvIterBase<QvAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next(), ++position)
    if (atoms->Target()->GetIdx() < atomPosition.size()) atomPosition[atoms->Target()->GetIdx()] = position;
  const std::string text = QvStyleToJSON(mol, &atomPosition);
  QvSystem::QvBWriteTag(out, tag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(text.size()));
  out.write(text);
  return true;
}

}  // namespace

QvBReturn QvMolStyleReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                  QvSystem::QvBinaryIOHandlerBase&) {
  return ReadStyles(in, mol, length);
}

QvBReturn QvMCMolStyleReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                    uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  return ReadStyles(in, mol, length);
}

// A multi-conformer molecule's styles are written by its own members, with the conformers'
// indices, not by the graph members that write its embedded graph record.
bool QvMolStyleWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                               QvSystem::QvBinaryIOHandlerBase&) {
  if (dynamic_cast<const QvMCMolBase*>(&mol) != nullptr) return true;
  return WriteStyles(out, mol, kTag);
}

bool QvMCMolStyleWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                 QvSystem::QvBinaryIOHandlerBase&) {
  return WriteStyles(out, mol, kTag);
}

}  // namespace QvChem
