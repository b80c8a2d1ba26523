// Windows-1252 text to the DOS code page of OEM files (850) and back: the
// conversion ANSITOOEM and OEMTOANSI give scripts, for C++ callers.
#pragma once

#include <string>
#include <string_view>

namespace zx::xbase {

std::string ansiToOem(std::string_view text);
std::string oemToAnsi(std::string_view text);

}  // namespace zx::xbase
