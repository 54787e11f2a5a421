// Logger texts on the serial links are one byte per character, the byte
// being the code point (Latin-1); inside the program every text is UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace zuv {

std::string LoggerBytesToUtf8(std::string_view bytes);
// EZuv for a character above U+00FF or text that is not UTF-8.
std::string Utf8ToLoggerBytes(std::string_view text);

}  // namespace zuv
