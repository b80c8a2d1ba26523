// Shared set-up of the kit-class tests: a Qt application on the offscreen
// platform, a VM with the kit classes, a scripted prompter whose failures
// are recorded, and the callback errors the guard hands on.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialog_driver.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/safe_callback.h"
#include "kit/scripted_prompter.h"
#include "platform/codec.h"
#include "qt_app.h"
#include "xbase/error.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace zx::kit::test {

using xbase::Value;

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        vm = std::make_unique<xbase::Vm>();
        registerKitClasses(vm->registry());
        prompts = std::make_shared<ScriptedPrompter>();
        prompts->setFailureHandler([this](const std::string& f) { promptFailures.push_back(f); });
        setPrompter(*vm, prompts);
        setCallbackErrorHandler(*vm, [this](std::string_view where, std::exception_ptr error) {
            callbackErrors.push_back(std::string(where) + ": " + describeError(error));
        });
    }

    void TearDown() override {
        resetKitState(*vm);
        vm.reset();
    }

    // Evaluates each statement (macro texts, Windows-1252 from UTF-8).
    Value run(std::initializer_list<std::string_view> statements) {
        Value last;
        for (std::string_view s : statements) last = vm->evalMacro(platform::utf8ToCp1252(s));
        return last;
    }
    Value eval(std::string_view text) { return vm->evalMacro(platform::utf8ToCp1252(text)); }
    Value var(std::string_view name) { return vm->memvars().get(*vm->symbol(name)); }

    // A settings object in the public oZx with the members the kit reads
    // and writes (all NIL until set).
    void makeSettings() {
        xbase::Class* cls = vm->registry().findClass("TKITSETTINGS");
        if (cls == nullptr) {
            auto b = vm->registry().defineClass("TKITSETTINGS");
            for (const char* name : {"GET_nClrText", "GET_nClrPane", "oGetFocus", "aKeyFK", "oGet", "lDialog", "lKeyOn",
                                     "nTimerRun", "oControl", "oToolMsg", "nMsgToolClrText", "nMsgToolClrPane", "nGris",
                                     "cFormatoFecha", "lMenuXP"})
                b.data(name);
            cls = b.cls();
        }
        vm->memvars().declarePublic(*vm->symbol("OZX"), Value(cls->instantiate()));
    }

    std::unique_ptr<xbase::Vm> vm;
    std::shared_ptr<ScriptedPrompter> prompts;
    std::vector<std::string> promptFailures;
    std::vector<std::string> callbackErrors;

private:
};

}  // namespace zx::kit::test
