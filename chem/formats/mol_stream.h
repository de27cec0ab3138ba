// Molecule streams: input and output over files, standard input and output, strings and
// gzip, each with a format number and one flavour word per format. The input stream keeps a
// read-ahead queue of molecules that a reader made beyond the one asked for, with the stream
// position each came from.

#ifndef QV_CHEM_FORMATS_MOL_STREAM_H
#define QV_CHEM_FORMATS_MOL_STREAM_H

#include <array>
#include <cstdint>
#include <deque>    // the read-ahead queue
#include <map>      // CIF block names written
#include <memory>
#include <ostream>  // the standard manipulators the output stream understands
#include <string>
#include <vector>

#include "chem/formats/conformer_gathering.h"
#include "chem/formats/format_hooks.h"
#include "chem/formats/mol_format.h"
#include "chem/model/mc_mol_base.h"
#include "chem/model/mol_base.h"
#include "foundation/byte_stream.h"
#include "foundation/file_stream.h"
#include "foundation/gzip_stream.h"
#include "records/io_handler.h"

namespace QvChem {

class qvmolstreambase {
 public:
  virtual bool open(const char* name) = 0;
  virtual ~qvmolstreambase();
  virtual bool SetFormat(unsigned format) = 0;
  virtual bool SetFlavor(unsigned format, unsigned flavour) = 0;
  // Empties the file name, the CSV column titles and the CIF block names.
  virtual void close();

  unsigned GetFormat() const { return format_; }
  // The stored word; 0, with a warning, for numbers of MAXFORMAT or more.
  unsigned GetFlavor(unsigned format) const;
  bool IsGzip() const { return gzip_; }
  // The binary record handler, made on first use with every default initialiser run on it.
  QvSystem::QvBinaryIOHandler* GetBinaryIOHandler();
  // A fresh handler made as on first use.
  bool ResetBinaryIOHandler();
  std::vector<std::string>& GetCSVHeader();
  // The name the stream was opened on; empty for strings and the standard streams.
  const std::string& GetFileName() const { return fileName_; }
  // The CIF data block names written since the stream was opened, in lower case, each with
  // the last number tried after it, so that no two blocks of one file share a name.
  std::map<std::string, unsigned>& GetCIFBlockNames() { return cifBlockNames_; }

  qvmolstreambase(const qvmolstreambase&) = delete;
  qvmolstreambase& operator=(const qvmolstreambase&) = delete;

 protected:
  qvmolstreambase() = default;
  void ForgetNameAndTitles();

  unsigned format_ = QvFormat::UNDEFINED;
  std::array<unsigned, QvFormat::MAXFORMAT> flavours_{};
  bool gzip_ = false;
  std::unique_ptr<QvSystem::QvBinaryIOHandler> handler_;
  std::unique_ptr<std::vector<std::string>> csvTitles_;
  std::string fileName_;
  std::map<std::string, unsigned> cifBlockNames_;
};

class qvmolistream : public qvmolstreambase {
 public:
  // Standard input as SMILES, every readable format at its default flavour.
  qvmolistream();
  // Opens the named file at once (see open).
  explicit qvmolistream(const std::string& name);
  ~qvmolistream() override;

  // A file, whose extension sets the format; null, "-" or an extension-only name (".sdf")
  // reads standard input. A name ending in ".gz" is read through gzip. A name whose extension
  // names no readable format is refused with a warning (QvUnreadableFileNameMessage); a name
  // without an extension keeps the current format.
  bool open(const char* name = nullptr) override;
  bool open(const std::string& name) { return open(name.c_str()); }
  void close() override;
  bool SetFormat(unsigned format) override;
  bool SetFlavor(unsigned format, unsigned flavour) override;
  void SetDefaultFlavors();
  // Reads a private copy of the bytes; an empty range fails without a message.
  bool openstring(const char* bytes, uint64_t length);
  bool openstring(const std::string& text) { return openstring(text.data(), text.size()); }
  // Puts a gzip layer over source (or the string or current stream), or takes it away.
  bool SetGzip(bool gzip, QvPlatform::qvistream* source = nullptr);

  // The position of the first queued molecule, else of the byte stream.
  int64_t tell();
  // Empties the queue; a position inside the buffer only moves the read pointer.
  bool seek(int64_t position);
  bool rewind();

  // The queue owns what it holds.
  void QueueMolecule(std::unique_ptr<QvMolBase> mol, int64_t position);
  // Molecules a caller read ahead of its reader, each with the position it was read from, put
  // before those queued: the next reads return them first, in the order given.
  void QueueMoleculesFirst(std::vector<std::pair<std::unique_ptr<QvMolBase>, int64_t>>&& mols);
  std::unique_ptr<QvMolBase> PopQueuedMolecule();
  QvMolBase* PeekQueuedMolecule() const;
  void ClearQueue();
  bool HasQueuedMolecules() const { return !queue_.empty(); }

  // The byte stream that readers read.
  QvPlatform::qvistream& GetStream() { return *current_; }
  // No byte left to read and nothing queued.
  bool IsAtEnd();
  // Failed records, and damage found in the gzip data under them (counted once).
  unsigned GetErrorCount() const { return errorCount_; }
  // The gzip layer found damage (see qvigzstream::IsDamaged).
  bool IsInputDamaged() const;
  const QvConfTestBase& GetConfTest() const { return *confTest_; }
  void SetConfTest(std::unique_ptr<QvConfTestBase> test);

  // Reading, one record at a time (mol_reader.cpp).
  bool ReadOneMolecule(QvMolBase& mol);
  bool ReadActiveConformer(QvMCMolBase& mcmol);
  bool ReadFormatRecord(QvMolBase& mol);
  bool ReadSmilesLine(QvMolBase& mol, unsigned flavour);
  bool ReadCXSmilesLine(QvMolBase& mol, unsigned flavour);
  bool ReadInChILine(QvMolBase& mol);
  bool ReadMultiConfMolecule(QvMCMolBase& mcmol);
  // For line readers: the lines the current read took were blank or comments, which end the
  // input without a failure being counted.
  void PassOverLines() { passedOver_ = true; }
  // For readers: what the current read took is no record of the format (text of another kind,
  // a block that cannot make a molecule). Gives why as a warning and counts one failed record;
  // the reader then returns as for a record it skips, so the count is not raised again.
  void ReportUnreadableRecord(const std::string& why);

 private:
  bool ReadSmilesText(QvMolBase& mol, unsigned flavour, bool extensions);
  bool ReadBinaryRecord(QvMolBase& mol);
  bool GatherConformers(QvMCMolBase& mcmol);
  bool ReadBinaryMCLoop(QvMCMolBase& mcmol);
  bool ReadJSONMCLoop(QvMCMolBase& mcmol, bool (*read)(qvmolistream& in, QvMCMolBase& mol));
  // Whether some record may follow: input that is not white space (for text formats), or
  // for binary formats any byte. A read that fails with one left is counted also at the end;
  // one that fails with none is not.
  bool HasRecordLeft();
  // Whether a read that gave false is a failure to count (see ReadOneMolecule).
  bool ReadFailed(const QvMolBase& mol, bool recordLeft);
  void CountFailure(const QvMolBase& mol);
  void CountInputDamage();

  // Standard input is never owned: the file stream then points at qvin.
  QvPlatform::qvifstream* file_;
  std::unique_ptr<QvPlatform::qvisstream> string_;
  std::unique_ptr<QvPlatform::qvigzstream> gz_;
  QvPlatform::qvistream* current_;
  std::deque<std::pair<std::unique_ptr<QvMolBase>, int64_t>> queue_;
  std::unique_ptr<QvConfTestBase> confTest_;
  unsigned errorCount_ = 0;
  bool damageCounted_ = false;  // for the current gzip layer
  bool passedOver_ = false;     // see PassOverLines
  std::string line_;  // the line readers' buffer, reused across records
};

class qvmolostream : public qvmolstreambase {
 public:
  // Standard output as SMILES, every writable format at its default flavour.
  qvmolostream();
  explicit qvmolostream(const std::string& name);
  ~qvmolostream() override;

  bool open(const char* name = nullptr) override;
  bool open(const std::string& name) { return open(name.c_str()); }
  void close() override;
  bool SetFormat(unsigned format) override;
  bool SetFlavor(unsigned format, unsigned flavour) override;
  void SetDefaultFlavors();
  // Writes into the stream's string from now on, through gzip when asked.
  bool openstring(bool gzip = false);
  // Everything written since openstring; with gzip, complete gzip data.
  std::string GetString();
  // The same bytes, moved out without a copy: the string is empty afterwards.
  std::string TakeString();
  bool SetGzip(bool gzip, QvPlatform::qvostream* target = nullptr);
  // False once the byte stream has failed with nothing buffered.
  bool IsValid() const;

  QvPlatform::qvostream& GetStream() { return *current_; }

  // The writer dispatch for one single-conformer record (mol_writer.cpp): the format's
  // preparation and writer. 0 written, 13 the writer or the stream failed, 14 no writer.
  unsigned WriteRecord(QvMolBase& mol);
  // std::endl writes a line feed and flushes, std::ends a zero byte, std::flush flushes.
  qvmolostream& operator<<(std::ostream& (*manipulator)(std::ostream&));
  template <class T>
  qvmolostream& operator<<(const T& value) {
    *current_ << value;
    return *this;
  }

 private:
  bool IsStandardStream() const;
  // Makes the string hold everything written so far (gzip data complete).
  void FinishString();

  QvPlatform::qvofstream* file_;
  std::unique_ptr<QvPlatform::qvosstream> string_;
  std::unique_ptr<QvPlatform::qvogzstream> gz_;
  QvPlatform::qvostream* current_;
};

// One molecule from text, through this thread's own input stream.
bool QvReadMolFromString(QvMCMolBase& mol, unsigned format, unsigned flavour, bool gzip,
                         const std::string& text);

}  // namespace QvChem

#endif
