// Windows built by scripts: the kit-class set-up plus the script engine, a
// working folder of the test's own (scripts write their error files there)
// and the script error reports collected instead of shown.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit_fixture.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "support/temp_folder.h"

namespace zx::kit::test {

class ScriptKitTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        folder_ = std::make_unique<test_support::WorkFolder>("zx_kit_script");
        previousReporter_ = script::setErrorReporter([this](std::string_view title, std::string_view text) {
            reports.push_back(std::string(title) + ": " + std::string(text));
        });
        script::registerScriptEngine(vm->registry());
    }
    void TearDown() override {
        script::setErrorReporter(previousReporter_);
        folder_.reset();
        KitTest::TearDown();
    }

    std::vector<std::string> reports;

private:
    std::unique_ptr<test_support::WorkFolder> folder_;
    script::ErrorReporter previousReporter_;
};

}  // namespace zx::kit::test
