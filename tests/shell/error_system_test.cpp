// The program's error handler: errors let through with a value, the trace
// files, the box with the timer jobs held, quiet and strict modes, the end
// of the process on an error inside the handler, and the open forms'
// variables given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../kit/qt_app.h"
#include "common/timer_registry_switch.h"
#include "kit/kit_classes.h"
#include "kit/scripted_prompter.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "shared/program_setup.h"
#include "shell/error_system.h"
#include "shell/exit_sequence.h"
#include "support/temp_folder.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/memvars.h"
#include "xbase/vm.h"

namespace zx::shell {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

std::vector<std::string> tracesIn(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

class ErrorSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::test::qtApp();
        programs::registerAllAreas(vm);
        prompts = std::make_shared<kit::ScriptedPrompter>();
        prompterScope = std::make_unique<kit::ScopedPrompter>(prompts);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.evalMacro("TPublic():New(.T.)"));
        settings().set("cZxSys", Value("Zentrix"));
        settings().set("cExeRev", Value("7"));
        setQuitAction(vm, [this](int code) { quits.push_back(code); });
        installErrorSystem(vm);
    }
    void TearDown() override {
        vm.setErrorBlock(Value());
        kit::resetKitState(vm);
    }
    kit::ZxSettings settings() { return kit::ZxSettings(vm); }
    std::vector<std::string> errorTraces() { return tracesIn(work.path() / "TEMP", "ERRORSYS"); }
    // Runs the text inside a recover sequence: whether it broke out.
    bool breaks(std::string_view text) {
        return !xbase::runProtected(vm, [&] { return vm.evalMacro(text); }).ok;
    }
    xbase::ErrorSpec openError(int genCode, int osCode) {
        xbase::ErrorSpec e;
        e.genCode = genCode;
        e.subCode = 1001;
        e.subSystem = "DBFCDX";
        e.osCode = osCode;
        e.fileName = "CLIENTES.DBF";
        e.flags = xbase::CanDefault | xbase::CanRetry;
        return e;
    }

    test_support::WorkFolder work;
    xbase::Vm vm;
    std::shared_ptr<kit::ScriptedPrompter> prompts;
    std::unique_ptr<kit::ScopedPrompter> prompterScope;
    std::vector<int> quits;
};

TEST_F(ErrorSystemTest, ZeroDivisionYieldsZeroWithoutTraceOrBox) {
    const Value v = vm.evalMacro("10 / 0");
    ASSERT_TRUE(v.isNumber());
    EXPECT_EQ(v.num(), 0);
    EXPECT_TRUE(errorTraces().empty());
    EXPECT_TRUE(prompts->transcript().empty());
    EXPECT_TRUE(fs::is_directory(work.path() / "ERRORLOG"));
    EXPECT_TRUE(fs::is_directory(work.path() / "ERRORLOG_UP"));
}

TEST_F(ErrorSystemTest, SharingAndAppendLockFailuresSetNetErrWithoutBox) {
    struct Case {
        int genCode, osCode;
        bool netErr;
    };
    const Case cases[] = {{xbase::gen::Open, 32, true},
                          {xbase::gen::Open, 5, true},
                          {xbase::gen::AppendLock, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.genCode) + "/" + std::to_string(c.osCode));
        vm.call("NETERR", {Value(false)});
        EXPECT_FALSE(xbase::raiseRetry(vm, openError(c.genCode, c.osCode)));
        EXPECT_EQ(vm.call("NETERR").logical(), c.netErr);
    }
    EXPECT_TRUE(prompts->transcript().empty());
    // Without a default allowed the failure is shown as any other.
    xbase::ErrorSpec noDefault = openError(xbase::gen::Open, 32);
    noDefault.flags = xbase::CanRetry;
    vm.call("NETERR", {Value(false)});
    EXPECT_FALSE(xbase::runProtected(vm, [&] { return Value(xbase::raiseRetry(vm, noDefault)); }).ok);
    EXPECT_FALSE(vm.call("NETERR").logical());
    EXPECT_EQ(prompts->transcript().size(), 1u);
}

TEST_F(ErrorSystemTest, QuietModeWritesTheTraceAndShowsNoBox) {
    settings().set("lCallar", Value(true));
    settings().set("cDaRuravLine", Value("PRUEBA:MAIN(12)"));
    EXPECT_TRUE(breaks("nNoExiste + 1"));
    EXPECT_TRUE(prompts->transcript().empty());
    const auto traces = errorTraces();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(test_support::slurp(work.path() / "TEMP" / traces[0]).rfind("PRUEBA:MAIN(12)\r\n", 0), 0u);
    EXPECT_NE(settings().text("cMsgError").find("BASE/1003"), std::string::npos);
    EXPECT_NE(settings().text("cMsgError").find("NNOEXISTE"), std::string::npos);
}

TEST_F(ErrorSystemTest, TracesOfTheSameMomentNeverReplaceEachOther) {
    settings().set("lCallar", Value(true));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(breaks("nNoExiste"));
    EXPECT_EQ(errorTraces().size(), 5u);
}

// A prompter that notes whether the timer jobs were held while it asked.
class TimerWatch : public kit::ScriptedPrompter {
public:
    kit::Answer ask(const kit::Prompt& prompt) override {
        heldWhileShown.push_back(common::timersSuspended());
        return kit::ScriptedPrompter::ask(prompt);
    }
    std::vector<bool> heldWhileShown;
};

TEST_F(ErrorSystemTest, TheBoxHoldsTheTimerJobsAndTheyRunAgainAfterIt) {
    auto watch = std::make_shared<TimerWatch>();
    kit::ScopedPrompter scope(watch);
    ASSERT_FALSE(common::timersSuspended());
    EXPECT_TRUE(breaks("nNoExiste"));
    ASSERT_EQ(watch->transcript().size(), 1u);
    const auto& shown = watch->transcript()[0].prompt;
    EXPECT_EQ(shown.kind, kit::PromptKind::Stop);
    EXPECT_EQ(shown.title, platform::utf8ToCp1252(" Error Zentrix Revisión: 7"));
    EXPECT_NE(shown.text.find("Variable no existe"), std::string::npos);
    EXPECT_EQ(watch->heldWhileShown, std::vector<bool>{true});
    EXPECT_FALSE(common::timersSuspended());
    EXPECT_TRUE(quits.empty());
}

TEST_F(ErrorSystemTest, ReleasedFormVariableGetsItsFormBackAndTheOperationIsRetried) {
    const Value form = vm.evalMacro("TPublic():New(.T.)");
    setOpenFormsSource(vm, [form](xbase::Vm&) {
        return Value(xbase::Array::of({Value(xbase::Array::of({Value(1), Value("oFormCli"), form}))}));
    });
    const Value got = vm.evalMacro("oFormCli");
    ASSERT_TRUE(got.isObject());
    EXPECT_EQ(&got.object(), &form.object());
    EXPECT_TRUE(prompts->transcript().empty());
    // Any other variable is shown.
    EXPECT_TRUE(breaks("oFormProv"));
    EXPECT_EQ(prompts->transcript().size(), 1u);
}

TEST_F(ErrorSystemTest, AnErrorInsideTheHandlerEndsTheProcessWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setQuitAction(vm, nullptr);
    // The box itself fails: the handler meets a second error.
    class Failing : public kit::ScriptedPrompter {
    public:
        explicit Failing(xbase::Vm& vm) : vm_(vm) {}
        kit::Answer ask(const kit::Prompt&) override {
            vm_.evalMacro("nOtraQueNoExiste");
            return kit::Answer::ok();
        }

    private:
        xbase::Vm& vm_;
    };
    // The handler asks the program to end with 1 and breaks out; the
    // program's entry then ends the process with the code asked for.
    EXPECT_EXIT(
        {
            kit::ScopedPrompter scope(std::make_shared<Failing>(vm));
            const bool broke = breaks("nNoExiste");
            std::exit(broke && exitRequested(vm) ? requestedExitCode(vm) : 0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ErrorSystemTest, StrictModeWritesTheReportAndHandsBackTheChoice) {
    settings().set("lBotar", Value(true));
    setVariablesSource(vm, [](xbase::Vm&) {
        return std::vector<ReportLevel>{{"GRABAR",
                                         {{true, "cNombre", Value("Ana")},
                                          {false, "cClave", Value("s3creta")},
                                          {false, "cPassword", Value("otra")},
                                          {false, "aLista", Value(xbase::Array::of({Value(1), Value(2)}))}}}};
    });
    std::vector<StrictDialogRequest> asked;
    StrictChoice answer = StrictChoice::Default;
    setStrictDialog(vm, [&](xbase::Vm&, const StrictDialogRequest& r) {
        asked.push_back(r);
        return answer;
    });
    EXPECT_FALSE(xbase::raiseRetry(vm, openError(xbase::gen::Open, 2)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].canRetry);
    EXPECT_TRUE(asked[0].canDefault);
    EXPECT_NE(asked[0].description.find("(DOS Error 2) DBFCDX/1001"), std::string::npos);
    EXPECT_TRUE(quits.empty());

    const std::string report = test_support::slurp(platform::resolvePath("temp\\Error.log"));
    for (const char* part : {"Application\r\n===========", "Stack Calls", "System", "Variables in use",
                             "DataBases in use", "Classes in use:", "Memory Analysis", "\"Ana\"", "Len: 2"})
        EXPECT_NE(report.find(part), std::string::npos) << part;
    EXPECT_EQ(report.find("s3creta"), std::string::npos);
    EXPECT_EQ(report.find("otra"), std::string::npos);
    EXPECT_EQ(tracesIn(work.path() / "TEMP", "FILE").size(), 1u);

    // Quit ends the program with code 1.
    answer = StrictChoice::Quit;
    EXPECT_FALSE(xbase::runProtected(vm, [&] { return Value(xbase::raiseRetry(vm, openError(xbase::gen::Open, 2))); })
                     .ok);
    EXPECT_EQ(quits, std::vector<int>{1});
}

TEST(ErrorMessageTest, TextOfTheError) {
    xbase::Vm vm;
    struct Case {
        int osCode, severity;
        std::string subSystem;
        int subCode;
        std::string description, fileName, operation, expected;
    };
    const Case cases[] = {
        {0, 2, "BASE", 1340, "Zero", "", "/", "Error BASE/1340  Zero: /"},
        {32, 2, "DBFCDX", 1001, "Open", "A.DBF", "USE", "(DOS Error 32) DBFCDX/1001  Open: A.DBF"},
        {0, 1, "", 0, "", "", "", "Warning ???/???  Error desconocido"},
    };
    for (const Case& c : cases) {
        xbase::ErrorSpec e;
        e.osCode = c.osCode;
        e.severity = c.severity;
        e.subSystem = c.subSystem;
        e.subCode = c.subCode;
        e.description = c.description;
        e.fileName = c.fileName;
        e.operation = c.operation;
        e.genCode = 99;
        EXPECT_EQ(errorMessage(xbase::makeErrorObject(vm, e)), c.expected);
    }
    EXPECT_TRUE(isSecretName("cClaveUsr"));
    EXPECT_TRUE(isSecretName("PASSWD"));
    EXPECT_FALSE(isSecretName("cNombre"));
}

}  // namespace
}  // namespace zx::shell
