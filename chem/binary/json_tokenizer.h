// Splits a stream of JSON documents into one text per document: the documents may stand one
// after another or as the elements of arrays, with white space and commas between them.

#ifndef QV_CHEM_BINARY_JSON_TOKENIZER_H
#define QV_CHEM_BINARY_JSON_TOKENIZER_H

#include <memory>
#include <string>

#include "foundation/byte_stream.h"

namespace QvChem {

class QvJSONTokenizer {
 public:
  // Skips white space, '[', ']' and ',' and returns the text of the next object, up to its
  // matching '}' (braces inside strings do not count); the rest of the input when it ends
  // first. Null at the end of the input, and, after the warning "invalid json document" and
  // without consuming it, at a byte that cannot start an object.
  std::unique_ptr<std::string> GetNextRecord(QvPlatform::qvistream& in);
};

}  // namespace QvChem

#endif
