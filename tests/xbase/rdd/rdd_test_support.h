// Helpers shared by the table engine's tests: a temporary folder, field
// accessors, and a small expression compiler standing in for the runtime's
// macro compiler (bare field names, UPPER(field), DELETED(), !cond).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/codec.h"
#include "support/temp_folder.h"
#include "xbase/rdd/expression.h"
#include "xbase/rdd/rdd_error.h"
#include "xbase/rdd/work_area_driver.h"

namespace zx::xbase::rdd::test {

namespace fs = std::filesystem;

using test_support::slurp;
using test_support::TempFolder;

inline void writeBytes(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline fs::path dataFile(const std::string& name) { return fs::path(ZX_TEST_DATA_DIR) / name; }

// Copies fixture files into a temporary folder (so tests may change them).
inline void copyFixture(const TempFolder& dir, std::initializer_list<std::string> names) {
    for (const auto& n : names) fs::copy_file(dataFile(n), dir / n);
}

inline FieldValue field(WorkAreaDriver& a, std::string_view name) {
    const int pos = a.fieldPos(name);
    if (pos == 0)
        throw RddError(GenCode::Argument, SubCode::BadArgument, "no field", {}, 0,
                       std::string(name));
    return a.getField(pos);
}

inline std::string text(WorkAreaDriver& a, std::string_view name) {
    std::string s = field(a, name).asText();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline double number(WorkAreaDriver& a, std::string_view name) {
    return field(a, name).asNumber();
}

inline void put(WorkAreaDriver& a, std::string_view name, const FieldValue& v) {
    a.putField(a.fieldPos(name), v);
}

inline std::unique_ptr<KeyEvaluator> fieldKey(std::string name) {
    return keyFunction([name](WorkAreaDriver& a) { return field(a, name); });
}

// The small expression language of the tests.
class TestCompiler : public ExpressionCompiler {
public:
    std::unique_ptr<KeyEvaluator> compileKey(std::string_view text) override {
        std::string t = zx::platform::cp1252Upper(text);
        if (t.rfind("UPPER(", 0) == 0 && t.back() == ')') {
            std::string inner = t.substr(6, t.size() - 7);
            return keyFunction([inner](WorkAreaDriver& a) {
                return FieldValue::text(zx::platform::cp1252Upper(field(a, inner).asText()));
            });
        }
        if (t.find('+') != std::string::npos) {
            std::string l = t.substr(0, t.find('+')), r = t.substr(t.find('+') + 1);
            return keyFunction([l, r](WorkAreaDriver& a) {
                return FieldValue::text(field(a, l).asText() + field(a, r).asText());
            });
        }
        return fieldKey(t);
    }
    std::unique_ptr<Condition> compileCondition(std::string_view text) override {
        std::string t = zx::platform::cp1252Upper(text);
        if (t == "!DELETED()") return conditionFunction([](WorkAreaDriver& a) { return !a.deleted(); });
        if (!t.empty() && t[0] == '!') {
            std::string inner = t.substr(1);
            return conditionFunction([inner](WorkAreaDriver& a) { return !field(a, inner).asLogical(); });
        }
        return conditionFunction([t](WorkAreaDriver& a) { return field(a, t).asLogical(); });
    }
};

// Runs `fn` and returns the table engine error it raised.
template <class Fn>
RddError errorOf(Fn&& fn) {
    try {
        fn();
    } catch (const RddError& e) {
        return e;
    }
    ADD_FAILURE() << "no RddError raised";
    return RddError(GenCode::Argument, SubCode::None, "none");
}

}  // namespace zx::xbase::rdd::test
