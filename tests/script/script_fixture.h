// Shared set-up of the script engine tests: a VM with the engine, a fresh
// current folder per test (the engine writes TEMP\... beside it), reports
// captured instead of shown, and helpers to inspect compiled programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "script/engine.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "script/script_model.h"
#include "support/temp_folder.h"
#include "xbase/runtime.h"

namespace zx::script::test {

using xbase::Value;
using xbase::Vm;

// Lines joined with CR LF (each line ended by one).
inline std::string src(std::initializer_list<std::string_view> lines) {
    std::string s;
    for (std::string_view l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

struct Report {
    std::string title;
    std::string text;
};

// One compiled line as the tests look at it.
struct LineView {
    int code = 0;
    std::string codeText;
    std::string line;
    int nLine = 0;
    Value jump;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousReporter_ = setErrorReporter([this](std::string_view title, std::string_view text) {
            reports.push_back({std::string(title), std::string(text)});
        });
        registerScriptEngine(vm.registry());
    }

    void TearDown() override { setErrorReporter(previousReporter_); }

    const std::filesystem::path& dir() const { return work_.path(); }
    // A path text as the program resolves it (case-blind, "\" separators).
    std::filesystem::path resolved(std::string_view text) const { return platform::resolvePath(text, dir()); }
    // The files of a folder whose names begin with `prefix`.
    std::vector<std::filesystem::path> filesStartingWith(std::string_view folder, std::string_view prefix) const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        const auto f = resolved(folder);
        if (!std::filesystem::is_directory(f, ec)) return out;
        for (const auto& e : std::filesystem::directory_iterator(f))
            if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
        return out;
    }

    // The lines of a function of a program.
    static std::vector<LineView> linesOf(const ScriptProgram& p, std::string_view function) {
        std::vector<LineView> out;
        Object& prog = p.object().object();
        const Value fn = programFunction(prog, function);
        if (!fn.isObject()) return out;
        for (const Value& l : slotArray(fn.object(), fun::aLines).items()) {
            Object& o = l.object();
            out.push_back({static_cast<int>(slotInt(o, lin::nStatement)), std::string(slotText(o, lin::cCode)),
                           std::string(slotText(o, lin::cLine)), static_cast<int>(slotInt(o, lin::nLine)),
                           o.slot(lin::nJump)});
        }
        return out;
    }

    // A jump target as text: "5" or "{4,9}".
    static std::string jumpText(const Value& j) {
        if (j.isArray()) {
            std::string s = "{";
            for (std::size_t i = 1; i <= j.array().size(); ++i) {
                if (i > 1) s += ",";
                s += std::to_string(j.array().at(i).int64());
            }
            return s + "}";
        }
        return std::to_string(j.isNumber() ? j.int64() : 0);
    }

    // Records the source line number of every line run (through the step
    // hook bRun).
    void traceLines(const ScriptProgram& p) {
        executed.clear();
        p.object().object().slot(scr::bRun) = Value(xbase::Block::native(
            [this](Vm&, std::span<const Value> args) -> Value {
                executed.push_back(args.size() > 1 ? static_cast<int>(args[1].int64()) : 0);
                return Value(true);
            }));
    }

    static std::string fileText(const std::filesystem::path& p) {
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) return "<missing>";
        return platform::readFile(p);
    }

    test_support::WorkFolder work_{"zx_script"};  // first: the VM's files close before it goes
    Vm vm;
    std::vector<Report> reports;
    std::vector<int> executed;

private:
    ErrorReporter previousReporter_;
};

}  // namespace zx::script::test
