// Set-up of the script runner tests: the engine with the common library
// (the value list, TZxClass), a settings object that takes any member, the
// compiled-file folder "DARURAV\" of the working folder, and helpers that
// write programs in every form the runner finds.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "common/standard_files.h"
#include "common/value_list.h"
#include "script/program_source.h"
#include "script/script_runner.h"
#include "script/vendor_fetch.h"
#include "script_fixture.h"
#include "support/value_show.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"

namespace zx::script::test {

// A script table held in memory.
class TableSource final : public ProgramSource {
public:
    std::optional<std::string> programText(Vm&, std::string_view program) override {
        asked.push_back(std::string(program));
        const auto it = rows.find(std::string(program));
        if (it == rows.end()) return std::nullopt;
        return it->second;
    }
    bool appendProgram(Vm&, const RecoveredProgram& row) override {
        if (rows.count(row.code)) return false;
        rows[row.code] = row.text;
        appended.push_back(row.code + "|" + row.description);
        return true;
    }
    std::map<std::string, std::string> rows;
    std::vector<std::string> appended;
    std::vector<std::string> asked;  // every program asked for, in order
    int reads(std::string_view program) const { return static_cast<int>(std::count(asked.begin(), asked.end(), program)); }
};

// The vendor's server, recording what the runner asked for.
class FetchLog final : public VendorFetch {
public:
    bool ftpFromQrn(Vm&, std::string_view path) override { return note("FTP " + std::string(path)); }
    bool aptGet(Vm&, std::string_view file) override { return note("APT " + std::string(file)); }
    bool dirAplDown(Vm&, std::string_view file, std::string_view folder) override {
        return note("DIR " + std::string(folder) + std::string(file));
    }
    bool supportTicket(Vm&, std::string_view kind, std::string_view path, std::string_view text) override {
        return note("TICKET " + std::string(kind) + " " + std::string(path) + " " + std::string(text));
    }
    std::vector<std::string> steps;

private:
    bool note(std::string step) {
        steps.push_back(std::move(step));
        return false;
    }
};

class RunnerTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        common::registerCommonFunctions(vm.registry());
        vm.registry().defineClass("TRUNNERSETTINGS").data("cPathKws", Value("DARURAV\\")).onError(&xbase::openRecordOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX")).value = vm.call("TRUNNERSETTINGS");
    }
    void TearDown() override {
        setCurrentScript(vm, Value());
        ScriptTest::TearDown();
    }

    Value eval(std::string_view expression) { return vm.evalMacro(expression); }
    Value setting(std::string_view member) { return eval("oZx:" + std::string(member)); }
    static std::string textOf(const Value& v) { return v.isText() ? std::string(v.text()) : std::string(); }
    // The value of an expression (UTF-8) as "C:text", "L:.T.", "N:5"...
    std::string shown(std::string_view expression) { return test_support::evalShown(vm, expression); }

    // A program whose Main answers the text.
    static std::string answering(std::string_view answer) {
        return src({"FUNCTION Main()", "RETURN \"" + std::string(answer) + "\""});
    }
    std::string compiled(std::string_view source) {
        ScriptProgram p(vm, "X");
        EXPECT_TRUE(p.compile(source)) << p.error();
        return p.compiledText();
    }
    void writeSource(std::string_view program, std::string_view source) {
        ASSERT_TRUE(writeNamedFile("SCRIPT\\" + std::string(program) + ".SCR", source));
    }
    void writeKws(std::string_view program, std::string_view source) {
        ASSERT_TRUE(writeNamedFile("DARURAV\\" + std::string(program) + ".KWS", compiled(source)));
    }
    void writeKwsx(std::string_view program, std::string_view source) {
        ASSERT_TRUE(writeNamedFile("darurav\\" + platform::cp1252Lower(program) + ".kwsx",
                                   xbase::io::deflateZlib(compiled(source)) + "x"));
    }
    bool exists(std::string_view pathText) const { return std::filesystem::exists(resolved(pathText)); }

    // EJECUTAR(program) as a script calls it.
    Value run(std::string_view program) { return vm.call("EJECUTAR", {Value(program)}); }
};

}  // namespace zx::script::test
