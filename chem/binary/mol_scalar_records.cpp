/*
 * Writes and reads small tagged records for a molecule's title, dimension and energy, and for its
 * conformers' dimensions and energies. Each writer first decides whether there is anything worth
 * storing and returns true without output when there is not; otherwise it emits tag, body length
 * and body, in that order. The readers are handed the body length, check it against the form they
 * expect and then set values on the molecule or its conformers. Conformer records carry no
 * identifiers, so writer and reader depend on GetConfs() giving the same order on both sides.
 */
#include "chem/binary/mol_scalar_records.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/record_framing.h"

namespace QvChem {

using QvSystem::QvBReturn;

namespace {

using ConfIter = std::unique_ptr<QvSystem::QvIterBase<QvConfBase>>;

// Negative zero compares equal to 0.0, so it counts as zero here too.
bool IsZeroOrNaN(double value) { return value == 0.0 || std::isnan(value); }

}  // namespace

bool QvMolTitleWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                               QvSystem::QvBinaryIOHandlerBase&) {
  const char* title = mol.GetTitle();
  if (title == nullptr || *title == 0) return true;
  // For a multi-conformer molecule the title is left out when the active conformer has its own
  // title with the same text. With no active conformer, an untitled one or a different text, the
  // record is written.
  if (const auto* mc = dynamic_cast<const QvMCMolBase*>(&mol)) {
    const QvConfBase* active = mc->GetActive();
    if (active != nullptr && active->HasTitle() && std::strcmp(active->GetTitle(), title) == 0)
      return true;
  }
  // The terminating zero is neither counted nor written; the record's length alone marks the end
  // of the title.
  const uint64_t size = std::strlen(title);
  QvSystem::QvBWriteTag(out, kTag);
  QvSystem::QvBWriteDataLength(out, size);
  out.write(title, size);
  return true;
}

QvBReturn QvMolTitleReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                  QvSystem::QvBinaryIOHandlerBase&) {
  if (length == 0) return QvBReturn::Success;
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  // Set as a zero-terminated text: a stored zero byte ends it.
  const void* zero = std::memchr(body.data(), 0, body.size());
  // A body of 'a', 'b', 0, 'c' gives size 2 and the title "ab"; without a zero byte the whole body
  // is used.
  const size_t size = zero ? static_cast<const unsigned char*>(zero) - body.data() : body.size();
  mol.SetTitle(std::string(reinterpret_cast<const char*>(body.data()), size));
  return QvBReturn::Success;
}

bool QvMolDimensionWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                   QvSystem::QvBinaryIOHandlerBase&) {
  const unsigned dimension = mol.GetDimension();
  if (dimension == 3) return true;
  const unsigned char byte = static_cast<unsigned char>(dimension & 0xFF);
  QvSystem::QvBWriteTag(out, kTag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint32_t>(1));
  out.write(&byte, 1);
  return true;
}

QvBReturn QvMolDimensionReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  if (length != 1) return QvBReturn::IncorrectSize;
  const int byte = in.get();
  mol.SetDimension(byte < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(byte));
  return QvBReturn::Success;
}

bool QvMolEnergyWriteFxn::Write(QvPlatform::qvostream& out, const QvMolBase& mol,
                                QvSystem::QvBinaryIOHandlerBase&) {
  if (mol.NumAtoms() == 0 || dynamic_cast<const QvMCMolBase*>(&mol) != nullptr) return true;
  // Narrowed before the test, so a tiny double such as 1e-60 becomes 0 here and no record is
  // written.
  const float energy = static_cast<float>(mol.GetEnergy());
  if (IsZeroOrNaN(energy)) return true;
  const unsigned char mark = QvSystem::QvBHostFloatOrderMark();
  QvSystem::QvBWriteTag(out, kTag);
  // One byte for the float order mark and four for the float.
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(5));
  out.write(&mark, 1);
  out.write(&energy, 4);
  return true;
}

QvBReturn QvMolEnergyReadFxn::Read(QvPlatform::qvistream& in, QvMolBase& mol, uint64_t length,
                                   QvSystem::QvBinaryIOHandlerBase&) {
  if (length != 5) return QvBReturn::IncorrectSize;
  const int mark = in.get();
  float energy = 0.0f;
  if (!QvSystem::QvBReadSwapped32(in, &energy, 4, mark != QvSystem::QvBHostFloatOrderMark()))
    return QvBReturn::IncorrectSize;
  mol.SetEnergy(energy);
  return QvBReturn::Success;
}

bool QvMCMolConfDimensionWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                         QvSystem::QvBinaryIOHandlerBase&) {
  if (mol.NumConfs() == 0) return true;
  std::string body;
  bool any = false;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const unsigned dimension = (*it)->GetDimension();
    // One conformer with a dimension other than 3 is enough to store them all, because the reader
    // matches by position: 3, 2, 3 is written as three bytes, while 3, 3, 3 writes nothing.
    any |= dimension != 3;
    body.push_back(static_cast<char>(dimension & 0xFF));
  }
  if (!any) return true;
  QvSystem::QvBWriteTag(out, kTag);
  QvSystem::QvBWriteDataLength(out, static_cast<uint32_t>(body.size()));
  out.write(body);
  return true;
}

QvBReturn QvMCMolConfDimensionReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                            uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  // The body is one byte per conformer with no count of its own, so its length must equal the
  // conformer count. This is checked before any conformer is changed.
  if (length != mol.NumConfs()) return QvBReturn::IncorrectSize;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const int byte = in.get();
    (*it)->SetDimension(byte < 0 ? 255u : static_cast<unsigned>(byte));
  }
  return QvBReturn::Success;
}

bool QvMCMolConfEnergyWriteFxn::Write(QvPlatform::qvostream& out, const QvMCMolBase& mol,
                                      QvSystem::QvBinaryIOHandlerBase&) {
  if (mol.NumConfs() == 0) return true;
  std::vector<float> energies;
  energies.reserve(mol.NumConfs());
  bool any = false;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next()) {
    const double energy = (*it)->GetEnergy();
    any |= !IsZeroOrNaN(energy);
    energies.push_back(static_cast<float>(energy));
  }
  if (!any) return true;
  const uint32_t count = static_cast<uint32_t>(energies.size());
  const unsigned char flag = QvSystem::QvBHostByteOrderFlag();
  const unsigned char mark = QvSystem::QvBHostFloatOrderMark();
  QvSystem::QvBWriteTag(out, kTag);
  // The 6 extra bytes are the byte order flag (1), the count (4) and the float order mark (1); two
  // conformers make 14.
  QvSystem::QvBWriteDataLength(out, static_cast<uint64_t>(4ull * count + 6));
  out.write(&flag, 1);
  out.write(&count, 4);
  out.write(&mark, 1);
  out.write(energies.data(), 4ull * count);
  return true;
}

QvBReturn QvMCMolConfEnergyReadFxn::Read(QvPlatform::qvistream& in, QvMCMolBase& mol,
                                         uint64_t length, QvSystem::QvBinaryIOHandlerBase&) {
  // The body length is checked against the count too, so that a record never reads into the
  // records after it.
  if (length < 6) return QvBReturn::IncorrectSize;
  std::vector<unsigned char> body;
  if (!QvSystem::QvBReadBytes(in, length, body)) return QvBReturn::IncorrectSize;
  // The count and the floats have separate order marks, body[0] and body[5], so each is swapped on
  // its own.
  const bool swapCount = QvSystem::QvBByteOrderDiffers(body[0]);
  uint32_t count = 0;
  std::memcpy(&count, body.data() + 1, 4);
  if (swapCount) QvSystem::QvBSwapElements(&count, 4, 4);
  // Checked before the loop, so a mismatch leaves every energy as it was. The 64-bit factor
  // matters: in 32 bits a count of 0x40000000 would wrap to a length of 6.
  if (count != mol.NumConfs() || length != 4ull * count + 6) return QvBReturn::IncorrectSize;
  const bool swap = QvSystem::QvBFloatOrderDiffers(body[5]);
  const unsigned char* value = body.data() + 6;
  for (ConfIter it(mol.GetConfs()); it && it->IsValid(); it->Next(), value += 4) {
    float energy = 0.0f;
    // Conformer k's float lies at byte 6 + 4k, which need not be aligned for a float, so it is
    // copied out rather than read through a cast pointer.
    std::memcpy(&energy, value, 4);
    if (swap) QvSystem::QvBSwapElements(&energy, 4, 4);
    (*it)->SetEnergy(energy);
  }
  return QvBReturn::Success;
}

}  // namespace QvChem
