// Record forms driven by fixture scripts: a VM with the kit, the common
// library, the script engine and the forms, an MDI frame as the main
// window, a settings object that takes any member, the script engine's
// reports and the boxes collected, and a working folder holding the
// scripts ("SCRIPT\") and layouts ("FORMS\").
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/common_functions.h"
#include "common/value_list.h"
#include "forms/forms_library.h"
#include "forms/record_form.h"
#include "kit/dialog_driver.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/qt_app.h"
#include "kit/safe_callback.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "support/temp_folder.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace zx::forms::test {

using xbase::Value;

// Brings up one complete program per test, lets the test drive it with macro statements, and takes
// it down in a fixed order. Text goes in through run, eval and the file writers, which recode
// UTF-8 to code page 1252, and comes back as UTF-8 through text and boxes. What went wrong ends in
// three places: the script reports, the prompter's transcript and the callback errors. A test
// counts the first two with countShown, while a callback error fails the test at teardown.
inline std::string lines(std::initializer_list<std::string_view> text) {
    std::string s;
    for (std::string_view l : text) {
        s += l;
        // The last line gets its ending too: {"a", "b"} gives "a\r\nb\r\n", and an empty list
        // gives an empty string.
        s += "\r\n";
    }
    return s;
}

class RecordFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::test::qtApp();
        vm = std::make_unique<xbase::Vm>();
        // The reporter is set without naming a VM, so the earlier one is kept for TearDown. The
        // lambda captures this fixture and must not stay installed after it is gone.
        previousReporter_ = script::setErrorReporter([this](std::string_view title, std::string_view text) {
            reports.push_back(std::string(title) + ": " + std::string(text));
        });
        kit::registerKitClasses(vm->registry());
        common::registerCommonFunctions(vm->registry());
        script::registerScriptEngine(vm->registry());
        registerFormsFunctions(vm->registry());
        vm->registry()
            .defineClass("TFORMSETTINGS")
            .data("cPathKws", Value("DARURAV\\"))
            .data("cPathEdt", Value("FORMS\\"))
            .data("nGris", Value(12632256))
            .data("nGris2", Value(14215660))
            .onError(&xbase::openRecordOnError);
        // The class has to be defined before this call creates the object. As a public variable it
        // is reached as oZx from scripts and macros alike.
        vm->memvars().declarePublic(*vm->symbol("OZX"), vm->call("TFORMSETTINGS"));
        prompts->setFailureHandler([](const std::string&) {});
        kit::setPrompter(*vm, prompts);
        // An exception inside a callback becomes text here; TearDown turns it into a test failure.
        kit::setCallbackErrorHandler(*vm, [this](std::string_view where, std::exception_ptr error) {
            callbackErrors.push_back(std::string(where) + ": " + kit::describeError(error));
        });
        // The stream in write does not create folders, so these must exist before a script or
        // layout is written.
        std::filesystem::create_directories(work.path() / "SCRIPT");
        std::filesystem::create_directories(work.path() / "FORMS");
        std::filesystem::create_directories(work.path() / "DARURAV");
        std::filesystem::create_directories(work.path() / "TEMP");
        // The frame is made the main window before it shows, so that its
        // activation does not run the program's event loop.
        run({"oWndMain := TMdiFrame():New(0, 0, 700, 1000, 'Zentrix', , , , , , , , , , , , , , , .T.)"});
        kit::setMainWindow(*vm, kit::Window::of(eval("oWndMain")));
        run({"oWndMain:Activate()"});
    }

    void TearDown() override {
        // The kit's state is reset through the VM, so this comes before vm.reset().
        kit::resetKitState(*vm);
        script::setErrorReporter(previousReporter_);
        vm.reset();
        // Checked last, after the VM is gone. The front() call is evaluated only when the
        // expectation fails, so an empty list is not read.
        EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
    }

    // Statements run in order in the one VM, so a variable assigned here is still there for a
    // later eval. The last value is returned, or a default Value for an empty list.
    Value run(std::initializer_list<std::string_view> statements) {
        Value last;
        for (std::string_view s : statements) last = vm->evalMacro(platform::utf8ToCp1252(s));
        return last;
    }
    Value eval(std::string_view text) { return vm->evalMacro(platform::utf8ToCp1252(text)); }
    std::string text(std::string_view expression) {
        const Value v = eval(expression);
        // A value that is not text yields a marker, so a comparison fails with a readable message;
        // numbers are read through eval.
        return v.isText() ? platform::cp1252ToUtf8(v.text()) : std::string("<not text>");
    }
    kit::Window* peer(std::string_view name) { return kit::Window::of(eval(name)); }

    void write(std::string_view relative, std::string_view content) {
        // Binary mode keeps the line endings as given. An existing file is replaced, which lets a
        // test overwrite a script that SetUp wrote.
        std::ofstream out(work.path() / std::filesystem::path(relative), std::ios::binary);
        out << platform::utf8ToCp1252(content);
    }
    void writeScript(std::string_view program, std::string_view source) {
        write("SCRIPT/" + std::string(program) + ".SCR", source);
    }
    // A layout whose window line is at 20, 30, 500 wide and 300 high.
    void writeLayout(std::string_view name) {
        write("FORMS/" + std::string(name), "TDIALOG|1|20|30|500|300|16777215|0|0|0|Clientes\r\n");
    }
    Value ejecutar(std::string_view program) { return vm->call("EJECUTAR", {Value(program)}); }
    // The boxes shown (title and text), in order.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& e : prompts->transcript())
            out.push_back(platform::cp1252ToUtf8(e.prompt.title) + ": " + platform::cp1252ToUtf8(e.prompt.text));
        return out;
    }
    // Counts entries, not occurrences, over reports and boxes together. Clearing the prompter
    // empties only the boxes, so earlier reports still count.
    int countShown(std::string_view part) const {
        int n = 0;
        for (const auto& r : reports) n += r.find(part) != std::string::npos;
        for (const auto& b : boxes()) n += b.find(part) != std::string::npos;
        return n;
    }

    std::unique_ptr<xbase::Vm> vm;
    std::vector<std::string> reports;
    std::vector<std::string> callbackErrors;
    // Shared with the VM: the boxes its scripts show are read back here.
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
    zx::test_support::WorkFolder work{"zx_record_form"};

private:
    script::ErrorReporter previousReporter_;
};

}  // namespace zx::forms::test
