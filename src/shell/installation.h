// The installation settings: what the installed product says about itself
// (system name, application code and title, maker's addresses, version and
// edition). They come from the file ZENTRIX.INS in the program folder, key
// and value lines read like ZENTRIX.INI:
//
//     ZXSYS=Zentrix           system name (cZxSys; "DaRurav" when missing)
//     CODAPL=ZXKVT            application code (cCodApl)
//     APLICA=Zentrix Gestión  application title (cAplica)
//     WWW=...                 maker's web address (cWww)
//     EMAIL=...               maker's sales mail address (cEmail)
//     VERSION=6.0             product version number (nVersion; 0 when missing)
//     TYPE=KVT                edition word (cType)
//
// A missing file or key takes the fallback (empty text unless noted).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::shell {

inline constexpr std::string_view kInstallationFile = "ZENTRIX.INS";

struct Installation {
    std::string systemName = "DaRurav";
    std::string applicationCode;
    std::string applicationTitle;
    std::string web;
    std::string email;
    xbase::Value version = xbase::Value::integer(0);
    std::string edition;
};

// Reads ZENTRIX.INS of the program folder (names resolve case-blind).
Installation readInstallation(const std::filesystem::path& programFolder);

}  // namespace zx::shell
