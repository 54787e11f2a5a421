// Texts in the card reader's output files are 8-bit text of the Windows
// ANSI code page (1252), as the programs that read them expect; the
// program's own texts are UTF-8.
#pragma once
#include <string>

namespace sillek {

// UTF-8 to code page 1252. A character the code page lacks becomes '?'; a
// byte that is not valid UTF-8 is taken as a code-page byte of its own.
std::string ToAnsi(const std::string& utf8);

}  // namespace sillek
