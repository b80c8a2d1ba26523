// The program-wide settings the script engine reads and writes (members of
// the settings object oZx). Every read and write goes through here.
//
// Until the settings object exists, the public variable oZx is used when it
// holds an object; otherwise reads give each member's default and writes
// are dropped.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
struct Symbol;
}

namespace zx::script {

// The settings object the variable `name` (oZx) holds, or NIL; for a
// caller that found the symbol already.
xbase::Value settingsObjectIn(const xbase::Symbol& name);

class ZxSettings {
public:
    explicit ZxSettings(xbase::Vm& vm) noexcept : vm_(vm) {}

    // Whether a settings object is there to read and write.
    bool exists() const;
    // The settings object, NIL when there is none.
    xbase::Value object() const;
    // A member's value, NIL when the object or the member is missing.
    xbase::Value get(std::string_view member) const;
    void set(std::string_view member, const xbase::Value& value) const;

    bool logical(std::string_view member, bool otherwise) const;
    std::string text(std::string_view member, std::string_view otherwise = {}) const;
    double number(std::string_view member, double otherwise) const;

    // ---- the members the engine uses, with their defaults ----------------
    bool tracer() const { return logical("lTracer", false); }
    std::string fileToScr() const { return text("cFileToScr"); }
    std::string scrNoTracer() const;
    bool scrError() const { return logical("lScrError", true); }
    bool lines() const { return logical("lLines", true); }
    int language() const { return static_cast<int>(number("nLang", 3)); }
    std::string script() const { return text("cScript"); }

private:
    xbase::Vm& vm_;
};

}  // namespace zx::script
