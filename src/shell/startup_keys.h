// The start-up's INI keys: the settings object's folders, switches and data
// sources read from ZENTRIX.INI, with the program's defaults.
//
// Every key comes from ZENTRIX.INI in the current folder, except DSNNAME,
// CDSNNAME and DDSNNAME, read from ZENTRIX.INI in the folder cPathExe.
// HRBPATH and HRBLOAD are read first; the others follow in a fixed order.
// A logical key that is empty takes its default, any other value goes
// through CTOO ("S", "SI", "Y", "T", ".T." are true). After the keys: nLang
// (1 "ENG...", 2 "FRA...", 3 otherwise) and cMsgBar (trimmed cZxSys + " ["
// + cCodApl + "]").
#pragma once

#include <filesystem>
#include <string>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::shell {

inline constexpr std::string_view kIniFile = "ZENTRIX.INI";

struct StartupFolders {
    // The folder whose ZENTRIX.INI is read (the current folder when empty).
    std::filesystem::path currentFolder;
    // SQLDATE of the connection file, when already known: an empty SQLDATE
    // key takes it, and "AAAA-MM-DD" when it is empty too.
    std::string connectionSqlDate;
};

// Reads the keys into the settings object, which holds its start values
// (shell/settings_defaults.h), cPath and cZxSys included.
void readStartupKeys(xbase::Vm& vm, const xbase::Value& settings, const StartupFolders& folders);

}  // namespace zx::shell
