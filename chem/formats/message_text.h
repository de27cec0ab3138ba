// Text from input files quoted in messages: cut to a readable length, with control and
// non-ASCII bytes written as \xNN so that a binary title cannot garble a log.

#ifndef QV_CHEM_FORMATS_MESSAGE_TEXT_H
#define QV_CHEM_FORMATS_MESSAGE_TEXT_H

#include <cstddef>
#include <string>

namespace QvChem {

constexpr std::size_t kQvMessageTextLimit = 80;

// At most limit bytes of text (before escaping), "..." appended when cut.
std::string QvMessageText(const char* text, std::size_t limit = kQvMessageTextLimit);
inline std::string QvMessageText(const std::string& text, std::size_t limit = kQvMessageTextLimit) {
  return QvMessageText(text.c_str(), limit);
}

}  // namespace QvChem

#endif
