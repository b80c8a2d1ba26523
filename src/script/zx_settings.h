// The program-wide settings the script engine reads and writes (members of
// the settings object oZx): the one view of oZx with the engine's members
// and their defaults named.
#pragma once

#include <string>
#include <string_view>

#include "kit/zx_settings.h"
#include "xbase/value.h"

namespace zx::script {

class ZxSettings : public kit::ZxSettings {
public:
    using kit::ZxSettings::ZxSettings;

    // ---- the members the engine uses, with their defaults ----------------
    bool tracer() const { return logical("lTracer", false); }
    std::string fileToScr() const { return text("cFileToScr"); }
    std::string scrNoTracer() const;
    bool scrError() const { return logical("lScrError", true); }
    bool lines() const { return logical("lLines", true); }
    int language() const { return static_cast<int>(number("nLang", 3)); }
    std::string script() const { return text("cScript"); }
};

}  // namespace zx::script
