// Numbered messages (MI): every text the user sees carries its Spanish text
// and a number; another language takes the text of that number from
// "BIN\" + language + "\TRANSLATOR.TXT".
//
// The file's lines hold the number, the Spanish text and the translation,
// split at commas (with the bracket form for texts holding commas); lines
// beginning with "//" and empty lines are skipped. The lines are loaded on
// the first lookup that needs them and kept in oZx:aTranslBin for the life
// of the process (a script that empties it makes the next lookup load again).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

// MI(text, number, module) as scripts call it: defaults "Advertencia", 0 and
// oZx:cIdTras ("ZXWIN"). Number 0 (or none) and a language beginning with
// "ESP" give the text unchanged; otherwise the translation of the number,
// or, when the file has none, the text + " [" + module + "/" + number + "]".
xbase::Value mi(xbase::Vm& vm, const xbase::Value& text, const xbase::Value& number = {},
                const xbase::Value& module = {});
// The same for C++ callers.
std::string mi(xbase::Vm& vm, std::string_view text, int number);

// The lines of a translation file as the lookup keeps them: one list per
// line, its first field turned into a number. A missing file gives an empty
// list.
xbase::Value readTranslationFile(const std::filesystem::path& file);

void registerMessagesTranslation(xbase::Registry& reg);

}  // namespace zx::common
