// Helpers of the binary molecule record tests: bytes as hex, record bodies built by hand, a
// handler set up for molecules, and molecules written to and read from records.

#ifndef QV_TESTS_CHEM_BINARY_BINARY_TEST_UTIL_H
#define QV_TESTS_CHEM_BINARY_BINARY_TEST_UTIL_H

#include <cstdio>
#include <memory>
#include <string>

#include "../smiles/smiles_test_util.h"  // atoms and bonds in index order
#include "chem/binary/mol_io_handler.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"
#include "records/record_framing.h"
#include "records/record_reader.h"

namespace QvBinaryTest {

using QvSmilesTest::Atoms;
using QvSmilesTest::Bonds;

inline std::string ToHex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X ", c);
    text += digits;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

inline std::string Length(uint64_t value) {
  unsigned char code[10];
  const unsigned size = QvSystem::QvBEncodeDataLength(value, code);
  return std::string(reinterpret_cast<const char*>(code), size);
}

// A record: tag field, length, body.
inline std::string Record(const char* tag, const std::string& body) {
  QvPlatform::qvosstream out;
  QvSystem::QvBWriteTag(out, tag);
  return out.GetString() + Length(body.size()) + body;
}

// A handler set up like the molecule streams' default one (or with compressed bodies).
inline std::unique_ptr<QvSystem::QvBinaryIOHandler> MolHandler(bool compress = false,
                                                               bool useZstd = false) {
  auto handler = std::make_unique<QvSystem::QvBinaryIOHandler>();
  QvChem::QvSetupMolIOHandler(*handler, compress, useZstd);
  return handler;
}

template <class T>
std::string Written(const T& mol, QvSystem::QvBinaryIOHandlerBase& handler, bool* ok = nullptr) {
  QvPlatform::qvosstream out;
  const bool written = QvSystem::QvBWriteTypedRecord<T>(out, mol, handler);
  if (ok) *ok = written;
  return out.GetString();
}

template <class T>
QvSystem::QvBReturn ReadInto(const std::string& bytes, T& mol,
                             QvSystem::QvBinaryIOHandlerBase& handler) {
  QvPlatform::qvisstream in;
  in.openstring(bytes.data(), bytes.size(), false);
  return QvSystem::QvBReadTypedRecord<T>(in, mol, handler);
}

}  // namespace QvBinaryTest

#endif
