// A program's runtime for the cursor tests: the database and table areas
// registered, a settings object oZx set for native access to the test
// server, a data dictionary of the test's own (GETTABLES, GETDSN,
// LOADTABLAS answering from a list the test fills) and the scripted
// prompter that records every box.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/mariadb_env.h"
#include "support/value_show.h"
#include "xbase/runtime.h"

#include "db/db_library.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "table/table_library.h"
#include "xbase/reflection.h"

namespace zx::table::testing {

using xbase::Array;
using xbase::Value;

class TableRuntime {
public:
    explicit TableRuntime(const zx::test::TestDatabase& db)
        : prompter_(std::make_shared<kit::ScriptedPrompter>()), scope_(prompter_) {
        db::registerDbLibrary(vm.registry());
        table::registerTableLibrary(vm.registry());
        vm.registry().defineClass("TZXTESTSETTINGS").onError(&xbase::openRecordOnError);
        settings = vm.call("TZXTESTSETTINGS");
        vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
        const auto& env = db.env();
        set("cTypeBD", Value("MYSQL"));
        set("lNativo", Value(true));
        set("cIp", Value(env.host));
        set("nPort", Value::integer(env.port));
        set("cLogin", Value(env.user));
        set("cPass", Value(env.password));
        set("cDsnData", Value(db.name()));
        set("cDsnConfig", Value(db.name()));
        set("lExcluye", Value(true));
        // The data source as the connection file would define it.
        vm.call("ADD_DSN", {Value(db.name()), Value(""), Value(""), Value("MYSQL")});
        dictionary = Value::newArray(0);
        auto& reg = vm.registry();
        reg.add("GETTABLES", [this](xbase::Args& a) { a.ret(dictionary); });
        reg.add("LOADTABLAS", [](xbase::Args& a) { a.ret(Value(true)); });
        reg.add("GETDSN", [this](xbase::Args& a) {
            const std::string key = platform::cp1252Upper(a.text(1));
            for (const Value& e : dictionary.array().items())
                if (platform::cp1252Upper(e.array().at(2).text()) == key) return a.ret(e.array().at(3));
            a.ret(Value(""));
        });
    }
    ~TableRuntime() {
        vm.call("CLOSEALLTABLE");
        vm.call("MYSQLCLOSEDATABASE");
    }

    // A dictionary entry: {number, name, DSN, "", "", nil, description,
    // singular, physical name, flag, aliases}.
    void addTable(std::string_view name, std::string_view dsn, std::string_view physical = {},
                  Value aliases = Value(), std::string_view singular = {}) {
        dictionary.array().push(Value(Array::of({Value("0100"), Value(name), Value(dsn), Value(""), Value(""), Value(),
                                                 Value(name), Value(singular),
                                                 physical.empty() ? Value() : Value(physical), Value(false), aliases})));
    }

    void set(std::string_view member, const Value& v) { kit::ZxSettings(vm).set(member, v); }
    Value get(std::string_view member) { return kit::ZxSettings(vm).get(member); }
    Value call(std::string_view name, std::initializer_list<Value> args = {}) { return vm.call(name, args); }
    Value send(const Value& obj, std::string_view message, std::initializer_list<Value> args = {}) {
        return vm.send(obj, message, args);
    }
    std::string show(const Value& v) { return test_support::show(v); }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& e : prompter_->transcript())
            out.push_back("[" + platform::cp1252ToUtf8(e.prompt.title) + "] " + platform::cp1252ToUtf8(e.prompt.text));
        return out;
    }
    void clearBoxes() { prompter_->clear(); }

    xbase::Vm vm;
    Value settings;
    Value dictionary;

private:
    std::shared_ptr<kit::ScriptedPrompter> prompter_;
    kit::ScopedPrompter scope_;
};

}  // namespace zx::table::testing
