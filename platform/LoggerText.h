// Texts on the loggers' links: one byte per character, the byte being the
// character's code (Latin-1, U+0000..U+00FF). Inside the programs every text
// is UTF-8; the command layers of all families decode what a logger answers
// with Latin1ToUtf8 and encode what they send with Utf8ToLatin1, so that a
// unit "°C" (bytes B0 43 on the link) is "\xC2\xB0" "C" everywhere else.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zuv {

// A text that a logger cannot hold: a character above U+00FF, or bytes that
// are no UTF-8 at all. The message names the text and the character.
class ELoggerText : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Each byte becomes the character of that code, in UTF-8. Never fails.
std::string Latin1ToUtf8(std::string_view bytes);

// The logger bytes of a UTF-8 text, one per character. Throws ELoggerText
// for a character above U+00FF or malformed UTF-8; nothing is cut or
// replaced, so a wrong byte never reaches a logger.
std::string Utf8ToLatin1(std::string_view text);

// As Utf8ToLatin1, but false (and the reason in *error when given) instead
// of throwing.
bool TryUtf8ToLatin1(std::string_view text, std::string& out, std::string* error = nullptr);

// The number of characters of a UTF-8 text, which is what a logger's length
// limits count. Every byte that does not continue a sequence starts a
// character, so malformed input still gets a finite, sensible count.
std::size_t Utf8Length(std::string_view text);

}  // namespace zuv
