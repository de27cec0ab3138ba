/*
 * Cuts one top-level object at a time out of a character stream by counting braces outside
 * strings; it checks no other syntax, so the caller must still parse the text.
 */
#include "chem/binary/json_tokenizer.h"

#include <cstdint>

#include "foundation/error_handler.h"

namespace QvChem {

std::unique_ptr<std::string> QvJSONTokenizer::GetNextRecord(QvPlatform::qvistream& in) {
  int c = in.peek();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '[' || c == ']' || c == ',') {
    in.get();
    c = in.peek();
  }
  if (c < 0) return nullptr;
  if (c != '{') {
    QvSystem::QvErrorHandler::Warning("invalid json document");
    return nullptr;
  }
  auto text = std::make_unique<std::string>();
  // A counter, not a recursion: nesting depth is for the parser to refuse.
  uint64_t depth = 0;
  bool inString = false, escaped = false;
  // For {"a":{}} the depth runs 1, 2, 1, 0, and the text ends at the second closing brace.
  while ((c = in.get()) >= 0) {
    text->push_back(static_cast<char>(c));
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      break;
    }
  }
  return text;
}

}  // namespace QvChem
