/*
 * Opens, switches and closes the byte streams behind molecule input and output, and keeps the
 * format, per-format flavours, file name and titles that go with them. Bytes pass through
 * current_, which points either at a gzip layer or at the file, standard or string stream beneath
 * it. Since the layer works on the stream below, it is finished or dropped before that stream is
 * replaced or deleted. On both sides open derives format and compression from the name, then
 * installs the layer through SetGzip. Input also holds a queue of molecules paired with positions,
 * which tell and IsAtEnd consult before the bytes.
 */
#include "chem/formats/mol_stream.h"

#include <cstdio>   // the C library's standard output is flushed with the stream's
#include <cstring>

#include "foundation/error_handler.h"

namespace QvChem {

using QvSystem::QvErrorHandler;

namespace {

// Null, "-" and extension-only names (".sdf") stand for the standard streams.
bool NamesStandardStream(const char* name) {
  // The null test must come first, as strcmp may not be given a null pointer.
  return name == nullptr || std::strcmp(name, "-") == 0 || QvIsExtensionOnlyName(name);
}

// The format a standard stream is read or written in: the extension's, else SMILES.
unsigned StandardStreamFormat(const char* name) {
  // For example, ".sdf" gives the format of that extension, while null and "-" both give SMILES.
  return name != nullptr && QvIsExtensionOnlyName(name) ? QvGetFileFormat(QvGetFileExtension(name))
                                                        : static_cast<unsigned>(QvFormat::SMI);
}

// The messages of a failed gzip switch while opening.
void ReportGzipFailure(bool gzip, const char* name) {
  if (gzip) QvErrorHandler::Warning("Unable to open %s as gzipped stream.", name);
  else QvErrorHandler::Warning("Unable to disable gzip output.");
}

}  // namespace

qvmolstreambase::~qvmolstreambase() = default;

void qvmolstreambase::close() { ForgetNameAndTitles(); }

// The title vector is emptied, not destroyed, so a reference handed out by GetCSVHeader stays
// valid across open and close.
void qvmolstreambase::ForgetNameAndTitles() {
  fileName_.clear();
  cifBlockNames_.clear();
  if (csvTitles_) csvTitles_->clear();
}

// The format indexes flavours_, so one at or past MAXFORMAT has to be turned away before the
// lookup; it yields 0 with a warning.
unsigned qvmolstreambase::GetFlavor(unsigned format) const {
  if (format >= QvFormat::MAXFORMAT) {
    QvErrorHandler::Warning("format (%d) is larger than QvFormat::MAXFORMAT",
                            static_cast<int>(format));
    return 0;
  }
  return flavours_[format];
}

// Built on first use, so a stream that needs no binary records never pays for one. The stream
// keeps ownership of the returned handler.
QvSystem::QvBinaryIOHandler* qvmolstreambase::GetBinaryIOHandler() {
  if (!handler_) {
    handler_ = std::make_unique<QvSystem::QvBinaryIOHandler>();
    QvSystem::QvRunDefaultInitializers(*handler_);
  }
  return handler_.get();
}

// Destroys the old handler, so pointers from earlier GetBinaryIOHandler calls dangle afterwards.
// The new one gets the default initializers alone; options that qvmolostream::SetFormat registered
// through its hook do not carry over.
bool qvmolstreambase::ResetBinaryIOHandler() {
  handler_.reset();
  return GetBinaryIOHandler() != nullptr;
}

std::vector<std::string>& qvmolstreambase::GetCSVHeader() {
  if (!csvTitles_) csvTitles_ = std::make_unique<std::vector<std::string>>();
  return *csvTitles_;
}

// ---------------------------------------------------------------------------------------
// Input

qvmolistream::qvmolistream()
    : file_(new QvPlatform::qvifstream), current_(file_),
      confTest_(std::make_unique<QvDefaultConfTest>()) {
  // A null name selects standard input: open deletes the file stream made above and points file_
  // at the shared qvin.
  open(nullptr);
  SetFormat(QvFormat::SMI);
  SetDefaultFlavors();
}

// The result of open is dropped here. A caller that must know whether the file opened should
// default-construct the stream and call open itself.
qvmolistream::qvmolistream(const std::string& name) : qvmolistream() { open(name.c_str()); }

qvmolistream::~qvmolistream() {
  ForgetNameAndTitles();
  ClearQueue();
  gz_.reset();
  // file_ is owned unless it is the shared standard input, which must not be deleted.
  if (file_ != &QvPlatform::qvin) delete file_;
}

void qvmolistream::SetDefaultFlavors() {
  // Formats that cannot be read are passed over because SetFlavor would print a warning for each
  // of them.
  for (unsigned format = 1; format < QvFormat::MAXFORMAT; ++format)
    if (QvIsReadableFormat(format)) SetFlavor(format, QvGetDefaultIFlavor(format));
}

// Returns false with a warning when the name is refused, the file does not open, or it turns out
// to have no bytes. Molecules still queued from the previous source are discarded in every case.
bool qvmolistream::open(const char* name) {
  ForgetNameAndTitles();
  ClearQueue();
  // The gzip layer may read the file stream that is about to be replaced.
  gz_.reset();
  current_ = file_;
  if (!NamesStandardStream(name)) {
    if (file_ == &QvPlatform::qvin) file_ = new QvPlatform::qvifstream;
    current_ = file_;
    // Read in another format, such a file gives a warning per line and no molecule.
    if (const std::string refusal = QvUnreadableFileNameMessage(name); !refusal.empty()) {
      file_->CloseAndReset();
      QvErrorHandler::Warning("%s", refusal.c_str());
      return false;
    }
    const bool opened = file_->reopen(name);
    // Name and format are recorded even when opening failed. An extension with no readable format
    // makes SetFormat warn and keep the format already in use.
    fileName_ = name;
    SetFormat(QvGetFileFormat(QvGetFileExtension(name)));
    if (!opened) {
      QvErrorHandler::Warning("Unable to open \"%s\" for reading molecules.", name);
      return false;
    }
  } else {
    if (file_ != &QvPlatform::qvin) {
      file_->close();
      delete file_;
      file_ = &QvPlatform::qvin;
    }
    current_ = file_;
    SetFormat(StandardStreamFormat(name));
  }
  const bool gzip = QvIsGzipFileName(name);
  // Passing file_ explicitly defeats the early return in SetGzip, so a new layer is built over the
  // new source even when the old source was gzipped too.
  if (!SetGzip(gzip, file_)) {
    ReportGzipFailure(gzip, name);
    return false;
  }
  // Catches a file that opened but offers nothing to read. Standard input is exempt and may be
  // empty.
  if (current_->Available() == 0 && current_->IsAtEnd() && file_ != &QvPlatform::qvin) {
    QvErrorHandler::Warning("Unable to open \"%s\" for reading molecules.", name ? name : "");
    return false;
  }
  return true;
}

void qvmolistream::close() {
  ForgetNameAndTitles();
  ClearQueue();
  if (gz_) gz_->close();
  // Standard input is shared, so it is let go without being closed, and an unopened file stream
  // takes its place.
  if (file_ == &QvPlatform::qvin) file_ = new QvPlatform::qvifstream;
  else file_->CloseAndReset();
  if (string_) string_->Reset();
  current_ = gzip_ && gz_ ? static_cast<QvPlatform::qvistream*>(gz_.get()) : file_;
}

bool qvmolistream::SetFormat(unsigned format) {
  if (!QvIsReadableFormat(format)) {
    const std::string requested = QvGetFormatDescription(format);
    QvErrorHandler::Warning(
        "Unable to set unknown read format (%s) in input stream, using existing format (%s)",
        requested.c_str(), QvGetFormatDescription(format_));
    return false;
  }
  format_ = format;
  return true;
}

// The format is checked before the flavour, which also keeps an unreadable format number from
// being used as an index into flavours_.
bool qvmolistream::SetFlavor(unsigned format, unsigned flavour) {
  if (!QvIsReadableFormat(format)) {
    QvErrorHandler::Warning("Unknown file format (%d) in set iflavor.", static_cast<int>(format));
    return false;
  }
  if (!QvIsValidIFlavor(format, flavour)) {
    QvErrorHandler::Warning("Unknown flavor (%d) for format (%d) in set iflavor.",
                            static_cast<int>(flavour), static_cast<int>(format));
    return false;
  }
  flavours_[format] = flavour;
  return true;
}

// Format and flavours stay as they were, and so does the gzip setting: with gzip on, the bytes
// given must be compressed. A zero length that the string stream rejects returns false without a
// warning.
bool qvmolistream::openstring(const char* bytes, uint64_t length) {
  ForgetNameAndTitles();
  ClearQueue();
  if (!string_) string_ = std::make_unique<QvPlatform::qvisstream>();
  if (!string_->openstring(bytes, length, true)) {
    if (length != 0) QvErrorHandler::Warning("Unable to open qvmolistream string from buffer");
    current_ = string_.get();
    return false;
  }
  if (gzip_) {
    // A fresh layer: the old one may hold the end state of earlier bytes.
    gz_ = std::make_unique<QvPlatform::qvigzstream>();
    damageCounted_ = false;
    if (!gz_->Wrap(string_.get(), false)) {
      QvErrorHandler::Warning("Unable to open qvmolistream string as gzipped stream.");
      current_ = gz_.get();
      return false;
    }
    current_ = gz_.get();
  } else {
    current_ = string_.get();
  }
  return true;
}

// With a null source the call only toggles compression over the present input, and does nothing if
// the setting is unchanged. A non-null source always replaces the input.
bool qvmolistream::SetGzip(bool gzip, QvPlatform::qvistream* source) {
  if (gzip == gzip_ && source == nullptr) return true;
  gzip_ = gzip;
  if (source == nullptr) {
    if (string_) source = string_.get();
    else source = current_ == gz_.get() ? file_ : current_;
  }
  // The old layer goes only after the source is settled, because the choice above compares
  // current_ with it.
  gz_.reset();
  if (gzip) {
    gz_ = std::make_unique<QvPlatform::qvigzstream>();
    damageCounted_ = false;
    gz_->Wrap(source, false);
    current_ = gz_.get();
  } else {
    current_ = source;
  }
  return !gzip || gz_ != nullptr;
}

// While molecules are queued, the position is that of the next one to be handed out, not how far
// the bytes have been read. With entries at 120 and 300 and the source at 450, the answer is 120.
int64_t qvmolistream::tell() {
  if (!queue_.empty()) return queue_.front().second;
  return current_->tell();
}

// Queued molecules belong to the old position and are dropped, even if the seek then fails. A
// target still inside the buffer is reached without moving the underlying source.
bool qvmolistream::seek(int64_t position) {
  ClearQueue();
  if (current_->SeekInBuffer(position)) return true;
  return current_->seek(position);
}

bool qvmolistream::rewind() {
  if (csvTitles_) csvTitles_->clear();
  return seek(0);
}

// A null molecule is ignored, so entries added here always hold one.
void qvmolistream::QueueMolecule(std::unique_ptr<QvMolBase> mol, int64_t position) {
  if (mol) queue_.emplace_back(std::move(mol), position);
}

void qvmolistream::QueueMoleculesFirst(
    std::vector<std::pair<std::unique_ptr<QvMolBase>, int64_t>>&& mols) {
  // Walking backwards keeps the order, as each entry goes to the very front: putting A, B ahead of
  // C inserts B, then A, giving A, B, C.
  for (auto entry = mols.rbegin(); entry != mols.rend(); ++entry)
    if (entry->first) queue_.emplace_front(std::move(entry->first), entry->second);
  mols.clear();
}

// Ownership passes to the caller and the stored position is lost; call tell first if it is needed.
// An empty queue gives null.
std::unique_ptr<QvMolBase> qvmolistream::PopQueuedMolecule() {
  if (queue_.empty()) return nullptr;
  std::unique_ptr<QvMolBase> mol = std::move(queue_.front().first);
  queue_.pop_front();
  return mol;
}

// The queue keeps ownership, so the pointer is good only until the molecule is popped or the queue
// is cleared.
QvMolBase* qvmolistream::PeekQueuedMolecule() const {
  return queue_.empty() ? nullptr : queue_.front().first.get();
}

void qvmolistream::ClearQueue() { queue_.clear(); }

// Not a passive query: with an empty queue and buffer it may read more input. A queued molecule
// keeps the answer false even when the source is exhausted.
bool qvmolistream::IsAtEnd() {
  // Refilling an empty buffer tells a finished source from one not yet read further, so
  // that a last line that is blank is not reported as a failed record.
  return queue_.empty() && current_->Available() == 0 &&
         (current_->IsAtEnd() || !current_->fill() || current_->Available() == 0);
}

void qvmolistream::ReportUnreadableRecord(const std::string& why) {
  // The message goes through "%s" so that a percent sign in it is not taken as a format directive.
  QvErrorHandler::Warning("%s", why.c_str());
  ++errorCount_;
}

// A null test leaves the current one in place.
void qvmolistream::SetConfTest(std::unique_ptr<QvConfTestBase> test) {
  if (test) confTest_ = std::move(test);
}

// ---------------------------------------------------------------------------------------
// Output

qvmolostream::qvmolostream()
    : file_(&QvPlatform::qvout), string_(std::make_unique<QvPlatform::qvosstream>()),
      current_(&QvPlatform::qvout) {
  format_ = QvFormat::SMI;
  SetDefaultFlavors();
}

qvmolostream::qvmolostream(const std::string& name) : qvmolostream() { open(name.c_str()); }

qvmolostream::~qvmolostream() {
  // An exception leaving a destructor would end the program, so write errors met while finishing
  // are reported instead. The gzip layer is closed first, since its last bytes still go to the
  // stream below.
  try {
    if (gz_) gz_->FlushAndClose();
    gz_.reset();
    if (!IsStandardStream()) {
      file_->FlushAndClose();
      delete file_;
    } else {
      file_->flush();
    }
    std::fflush(stdout);
    string_->FlushAndClose();
  } catch (const QvPlatform::QvIOError& error) {
    QvPlatform::qverr << "Caught QvIOError during qvmolostream destruction: " << error.what()
                      << QvPlatform::qvendl;
  }
}

// Also decides ownership: file_ may be closed and deleted only when this is false.
bool qvmolostream::IsStandardStream() const {
  return file_ == &QvPlatform::qvout || file_ == &QvPlatform::qverr;
}

void qvmolostream::SetDefaultFlavors() {
  for (unsigned format = 1; format < QvFormat::MAXFORMAT; ++format)
    if (QvIsWritableFormat(format)) SetFlavor(format, QvGetDefaultOFlavor(format));
}

bool qvmolostream::open(const char* name) {
  ForgetNameAndTitles();
  const bool standardOutput = NamesStandardStream(name);
  // Finish the gzip member while the stream it writes to still exists.
  if (gz_) gz_->FlushAndClose();
  gz_.reset();
  gzip_ = false;
  if (!standardOutput) {
    if (IsStandardStream()) {
      // The shared stream is flushed but not deleted; file_ simply moves on to an owned file
      // stream.
      file_->flush();
      file_ = new QvPlatform::qvofstream;
    }
    file_->reopen(name);
    current_ = file_;
    SetFormat(QvGetFileFormat(QvGetFileExtension(name)));
  } else {
    if (!IsStandardStream()) {
      file_->FlushAndClose();
      delete file_;
      file_ = &QvPlatform::qvout;
    }
    current_ = file_;
    SetFormat(StandardStreamFormat(name));
  }
  const bool gzip = QvIsGzipFileName(name);
  if (!SetGzip(gzip, file_)) {
    ReportGzipFailure(gzip, name);
    return false;
  }
  // An output stream that reports its end cannot take bytes, which is how a failed reopen shows up
  // here.
  if (current_ == nullptr || current_->IsAtEnd()) {
    QvErrorHandler::Warning("Unable to open \"%s\" for writing molecules.", name ? name : "");
    return false;
  }
  return true;
}

void qvmolostream::close() {
  ForgetNameAndTitles();
  if (gz_) gz_->FlushAndClose();
  if (!IsStandardStream()) file_->FlushAndClose();
  else file_->flush();
  std::fflush(stdout);
  string_->flush();
}

bool qvmolostream::SetFormat(unsigned format) {
  if (!QvIsWritableFormat(format)) {
    const std::string requested = QvGetFormatDescription(format);
    QvErrorHandler::Warning(
        "Unable to set unknown write format (%s) in output stream, using existing format (%s)",
        requested.c_str(), QvGetFormatDescription(format_));
    return false;
  }
  // Setting the same format again leaves the handler and whatever was registered on it untouched.
  if (format == format_) return true;
  if (format == QvFormat::QVZ || format == QvFormat::QVB) {
    // The stream's own options come first, so their writers are the ones found.
    if (!handler_) handler_ = std::make_unique<QvSystem::QvBinaryIOHandler>();
    // Clearing drops registrations from an earlier binary format. A missing handler is created
    // directly above because GetBinaryIOHandler would run the default initializers too early.
    handler_->Clear();
    const QvFormatHooks hooks = QvGetFormatHooks();
    // Moving from QVB to QVZ changes this from false to true, which is why the handler is set up
    // anew.
    const bool zstd = format == QvFormat::QVZ;
    if (hooks.setupMolIOHandler) hooks.setupMolIOHandler(*handler_, zstd, zstd);
    QvSystem::QvRunDefaultInitializers(*handler_);
  }
  format_ = format;
  return true;
}

bool qvmolostream::SetFlavor(unsigned format, unsigned flavour) {
  if (!QvIsWritableFormat(format)) {
    QvErrorHandler::Warning("Unknown file format (%s) in set oflavor.",
                            QvGetFormatDescription(format));
    return false;
  }
  if (!QvIsValidOFlavor(format, flavour)) {
    QvErrorHandler::Warning("Unknown flavor (%x) for format(%s) in set oflavor .", flavour,
                            QvGetFormatDescription(format));
    return false;
  }
  flavours_[format] = flavour;
  return true;
}

bool qvmolostream::openstring(bool gzip) {
  ForgetNameAndTitles();
  // The old layer may write into string_, so it is finished before the string is cleared;
  // otherwise its closing bytes would land in the new text.
  if (gz_) gz_->FlushAndClose();
  gz_.reset();
  string_->clear();
  gzip_ = gzip;
  if (!gzip) {
    current_ = string_.get();
    return true;
  }
  gz_ = std::make_unique<QvPlatform::qvogzstream>(string_.get(), false);
  current_ = gz_.get();
  return true;
}

// Shared by GetString and TakeString, so that buffered bytes reach string_ before it is read. The
// gzip format allows members to follow one another, so output continued after a call is still
// valid gzip data.
void qvmolostream::FinishString() {
  current_->flush();
  if (current_ != string_.get() && !gzip_)
    QvErrorHandler::Warning("Called qvmolostream::GetString without qvmolostream::openstring.");
  if (gzip_ && gz_) {
    // Complete gzip data now; later writes start a new member.
    gz_->FlushAndClose();
    gz_ = std::make_unique<QvPlatform::qvogzstream>(string_.get(), false);
    current_ = gz_.get();
  }
}

std::string qvmolostream::GetString() {
  FinishString();
  return string_->GetString();
}

std::string qvmolostream::TakeString() {
  FinishString();
  return string_->TakeString();
}

bool qvmolostream::SetGzip(bool gzip, QvPlatform::qvostream* target) {
  if (gzip == gzip_ && target == nullptr) return true;
  gzip_ = gzip;
  // Chosen while gz_ still exists: if output runs through the layer, the stream to continue on is
  // file_, not the layer about to be destroyed.
  if (target == nullptr) target = current_ == gz_.get() ? file_ : current_;
  // Ends the compressed data before anything else is written to the same target, so plain bytes
  // cannot fall inside a gzip member.
  if (gz_) gz_->FlushAndClose();
  gz_.reset();
  if (gzip) {
    if (target->IsAtEnd()) {
      QvErrorHandler::Warning("Failed to allocate gzstream");
      // The old layer is gone by now, so current_ must be moved off it even on failure.
      current_ = target;
      return false;
    }
    gz_ = std::make_unique<QvPlatform::qvogzstream>(target, false);
    current_ = gz_.get();
  } else {
    current_ = target;
  }
  return true;
}

bool qvmolostream::IsValid() const { return current_ != nullptr && !current_->IsAtEnd(); }

qvmolostream& qvmolostream::operator<<(std::ostream& (*manipulator)(std::ostream&)) {
  using Manip = std::ostream& (*)(std::ostream&);
  // std::ends is a template; the cast picks the char version so that its address can be compared.
  if (manipulator == static_cast<Manip>(std::ends)) {
    current_->put(0);
  } else if (manipulator == static_cast<Manip>(std::flush)) {
    current_->flush();
  } else {
    // Every manipulator other than std::ends and std::flush arrives here, std::endl among them,
    // and writes a newline and flushes.
    current_->put('\n');
    current_->flush();
  }
  return *this;
}

}  // namespace QvChem
