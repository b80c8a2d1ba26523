// Shared set-up of the layout and designer tests: a Qt application on the
// offscreen platform, a VM with the kit and the forms functions, a settings
// object oZx and a form object that take any member on assignment, a
// scripted prompter, the product's scripts recorded instead of run, and a
// scratch current folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/hooks_runner.h"
#include "forms/design_menu.h"
#include "forms/forms_library.h"
#include "forms/layout_runtime.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/safe_callback.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/qt_app.h"
#include "platform/codec.h"
#include "support/open_members.h"
#include "support/temp_folder.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace zx::forms::test {

using xbase::Value;

// Tests drive the VM through run and eval, while failures inside prompts, callbacks and menus are
// collected as text instead of stopping the test. TearDown checks only callbackErrors, so a test
// that relies on prompts or menus must look at promptFailures and menuFailures itself.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is created.
        kit::test::qtApp();
        vm = std::make_unique<xbase::Vm>();
        kit::registerKitClasses(vm->registry());
        registerFormsFunctions(vm->registry());
        vm->registry().defineClass("TFORMSETTINGS").onError(&zx::test_support::openMembersOnError);
        vm->registry().defineClass("TTESTFORM").onError(&zx::test_support::openMembersOnError);
        // The two classes must be defined by now, because the calls that create the public objects
        // look them up by name.
        vm->memvars().declarePublic(*vm->symbol("OZX"), vm->call("TFORMSETTINGS"));
        vm->memvars().declarePublic(*vm->symbol("OFORM"), vm->call("TTESTFORM"));
        prompts = std::make_shared<kit::ScriptedPrompter>();
        prompts->setFailureHandler([this](const std::string& f) { promptFailures.push_back(f); });
        kit::setPrompter(*vm, prompts);
        kit::setCallbackErrorHandler(*vm, [this](std::string_view where, std::exception_ptr error) {
            callbackErrors.push_back(std::string(where) + ": " + kit::describeError(error));
        });
        // Each call is recorded as the program name followed by its arguments, joined by "|". An
        // argument that is not text leaves an empty place: program P with "a" and 5 gives "P|a|".
        hooks_ = std::make_unique<common::ScopedHookRunner>(
            [this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
                std::string call(program);
                for (const Value& v : args) call += "|" + (v.isText() ? std::string(v.text()) : std::string());
                hookCalls.push_back(call);
                return common::HookResult{true, Value(true)};
            });
    }

    void TearDown() override {
        // The menu runner may hold this fixture, so it is dropped first. The kit state is reset
        // while the VM still exists. The errors are checked last, so those raised during the
        // teardown count too; front() is reached only when the check fails.
        setMenuRunner({});
        hooks_.reset();
        kit::resetKitState(*vm);
        vm.reset();
        EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
    }

    // The sources are UTF-8, so each statement is converted to code page 1252 before it runs. The
    // result is that of the last statement, or an empty Value for an empty list.
    Value run(std::initializer_list<std::string_view> statements) {
        Value last;
        for (std::string_view s : statements) last = vm->evalMacro(platform::utf8ToCp1252(s));
        return last;
    }
    Value eval(std::string_view text) { return vm->evalMacro(platform::utf8ToCp1252(text)); }
    kit::Window* peer(std::string_view name) { return kit::Window::of(eval(name)); }
    QRect geometryOf(std::string_view name) {
        kit::Window* w = peer(name);
        return w != nullptr && w->widget() != nullptr ? w->widget()->geometry() : QRect();
    }

    // The entry reached by prompts given in UTF-8.
    const MenuEntry* entry(const Menu& menu, std::vector<std::string> path) {
        // The texts are converted before the views are taken, because the views point into these
        // strings.
        for (auto& p : path) p = platform::utf8ToCp1252(p);
        std::vector<std::string_view> views(path.begin(), path.end());
        return findEntry(menu, views);
    }
    // Menus answered by prompt: the entry reached by the path runs.
    void chooseFromMenus(std::vector<std::vector<std::string>> paths) {
        // Copies of the lambda share this queue, so a path used by one is gone for all.
        auto queue = std::make_shared<std::vector<std::vector<std::string>>>(std::move(paths));
        setMenuRunner([this, queue](const Menu& menu, kit::Window*, QPoint) {
            // The menu is kept even when no path is left; such a menu is then left without a
            // choice.
            lastMenu = menu;
            if (queue->empty()) return;
            std::vector<std::string> path = queue->front();
            // The path is removed before its action runs, so a menu opened by that action takes
            // the next path.
            queue->erase(queue->begin());
            std::vector<std::string> cp;
            for (const auto& p : path) cp.push_back(platform::utf8ToCp1252(p));
            std::vector<std::string_view> views(cp.begin(), cp.end());
            const MenuEntry* e = findEntry(menu, views);
            // An entry that is missing, disabled or without an action is noted, not run. The note
            // uses the last prompt, so a path must not be empty.
            if (e == nullptr || !e->enabled || !e->action) {
                menuFailures.push_back("no entry " + path.back());
                return;
            }
            e->action();
        });
    }

    std::unique_ptr<xbase::Vm> vm;
    std::shared_ptr<kit::ScriptedPrompter> prompts;
    std::vector<std::string> promptFailures;
    std::vector<std::string> callbackErrors;
    std::vector<std::string> hookCalls;
    std::vector<std::string> menuFailures;
    Menu lastMenu;
    zx::test_support::WorkFolder work{"zx_forms"};

private:
    std::unique_ptr<common::ScopedHookRunner> hooks_;
};

}  // namespace zx::forms::test
