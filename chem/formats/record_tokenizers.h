// Record tokenizers: cut the bytes of a molecule file into whole records, one molecule's text
// or bytes each, without parsing them, and pick a molecule's title out of a record. Lines are
// kept with LF ends whatever the file used.

#ifndef QV_CHEM_FORMATS_RECORD_TOKENIZERS_H
#define QV_CHEM_FORMATS_RECORD_TOKENIZERS_H

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/byte_stream.h"

namespace QvChem {

class QvTokenizerBase {
 public:
  QvTokenizerBase();
  virtual ~QvTokenizerBase();
  // The next record from the stream's position; null at the end of the input and on the
  // failures each tokenizer names.
  virtual std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) = 0;
  // The molecule's title in a record; empty when it has none.
  virtual std::string GetTitle(const std::string& record) = 0;
  virtual bool SkipRecord(QvPlatform::qvistream& in);

 protected:
  // Lines are gathered here and copied out once per record.
  std::unique_ptr<std::string> TakeRecord();
  std::string buffer_;
  std::string line_;
};

// A line whose first character is not '#', tab, space or NUL.
class QvSMILESTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// A line that begins with "InChI=".
class QvINCHITokenizer : public QvSMILESTokenizer {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
};

// Lines up to "END" (flag 0x2), "ENDM" (0x4) or a "TER" line (0x1), or the end of input.
class QvPDBTokenizer : public QvTokenizerBase {
 public:
  explicit QvPDBTokenizer(uint32_t flags) : flags_(flags) {}
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;

 private:
  uint32_t flags_;
};

// Lines up to the next "@<TRIPOS>MO", read with an 11-byte look-ahead; every record begins
// with "@<TRIPOS>MOLECULE".
class QvMOL2Tokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// Lines up to "$$$$", or to an "M  END" that no data item or "$$$$" follows.
class QvSDFTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// A count line n, then the comment line and n atom lines.
class QvXYZTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// One tagged binary record, re-encoded.
class QvQvBTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// A header line with the atom count n at its second character, then n atom lines (or, for
// n = 0, lines until one shorter than 4 characters).
class QvMMODTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// One CDX document.
class QvCDXTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// One line; the title is its second field.
class QvCSVTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// One top-level JSON object. The cutting is the molecule JSON library's (installed through
// the format hooks); this class adds the title.
class QvJSONRecordTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;
};

// The lines of one "data_" block.
class QvCIFTokenizer : public QvTokenizerBase {
 public:
  std::unique_ptr<std::string> NextRecord(QvPlatform::qvistream& in) override;
  std::string GetTitle(const std::string& record) override;

 private:
  // The next block's "data_" line when the stream could not be moved back to it.
  std::string pendingLine_;
};

// The tokenizer of a readable format (PDB flags for PDB); null for MDL, FASTA, RDF, SKC and
// the formats that cannot be read.
std::unique_ptr<QvTokenizerBase> QvCreateTokenizer(unsigned format, uint32_t pdbFlags);

}  // namespace QvChem

#endif
