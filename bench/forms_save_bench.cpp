// A record form's save of one modified row (the form's values to the
// cursor, the write, the audit hook and the reload, in one transaction)
// beside the raw peer: the same UPDATE between START TRANSACTION and COMMIT
// sent through the client library. Both report the statements the server
// counted per save (its Com_* counters).
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV.
// Run: ZX_TEST_MARIADB_ENV=<file> build/rel/bench/zx_bench_forms_save
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <QApplication>

#include "common/common_functions.h"
#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "forms/forms_library.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/zx_settings.h"
#include "script/script_engine.h"
#include "support/mariadb_env.h"
#include "table/table_library.h"
#include "xbase/memvars.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Value;

QApplication& app() {
    static int argc = 3;
    static char name[] = "zx_bench_forms_save";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static auto* a = new QApplication(argc, argv);
    return *a;
}

struct Server {
    static Server& get() {
        static Server s;
        return s;
    }
    zx::xbase::Vm vm;
    std::unique_ptr<zx::test::TestDatabase> database;
    zx::test::MysqlHandle raw;

    // Statements the server counted so far.
    double statements() {
        const std::string sql =
            "SELECT SUM(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN "
            "('COM_SELECT','COM_INSERT','COM_UPDATE','COM_DELETE','COM_BEGIN','COM_COMMIT','COM_ROLLBACK')";
        mysql_real_query(raw.get(), sql.data(), static_cast<unsigned long>(sql.size()));
        MYSQL_RES* r = mysql_store_result(raw.get());
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        const double n = row && row[0] ? std::stod(row[0]) : 0;
        if (r) mysql_free_result(r);
        return n + 1;  // the counting query itself
    }

private:
    Server() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        app();
        database = std::make_unique<zx::test::TestDatabase>("zxbsave");
        raw = database->connect();
        zx::kit::registerKitClasses(vm.registry());
        zx::common::registerCommonFunctions(vm.registry());
        zx::db::registerDbLibrary(vm.registry());
        zx::table::registerTableLibrary(vm.registry());
        zx::script::registerScriptEngine(vm.registry());
        zx::forms::registerFormsFunctions(vm.registry());
        vm.registry().defineClass("TZXBENCHSETTINGS").onError(&zx::xbase::openRecordOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TZXBENCHSETTINGS"));
        zx::test::execSql(raw.get(), "CREATE TABLE ZXBS (S_ID INT PRIMARY KEY, S_NOMBRE VARCHAR(40)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXBS VALUES (1,'Uno'),(2,'Dos')");
        zx::kit::ZxSettings s(vm);
        const auto& env = database->env();
        s.set("cTypeBD", Value("MYSQL"));
        s.set("lNativo", Value(true));
        s.set("cIp", Value(env.host));
        s.set("nPort", Value::integer(env.port));
        s.set("cLogin", Value(env.user));
        s.set("cPass", Value(env.password));
        s.set("cDsnData", Value(database->name()));
        s.set("cDsnConfig", Value(database->name()));
        s.set("cDsnDicc", Value(database->name()));
        s.set("aLogico", Value::newArray(0));
        vm.call("ADD_DSN", {Value(database->name()), Value(""), Value(""), Value("MYSQL")});
        zx::db::DataDictionary::of(vm).addTable("0100", "ZXBS", database->name());
    }
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

void BM_FormSaveModify(benchmark::State& state) {
    Server& s = Server::get();
    s.vm.evalMacro("oB := ZXEDIT():New('Bench', , 'oB')");
    s.vm.evalMacro("oB:nMode := 1");
    s.vm.evalMacro("oB:SetTable('SELECT * FROM ZXBS WHERE S_ID=1', .F.)");
    s.vm.evalMacro("oB:Load(3)");
    std::int64_t n = 0;
    const double before = s.statements();
    for (auto _ : state) {
        s.vm.evalMacro("oB:S_NOMBRE := 'Nombre " + std::to_string(n++ % 7) + "'");
        if (!s.vm.evalMacro("oB:Save(.T.)").logical()) state.SkipWithError("save refused");
    }
    state.counters["statements_per_save"] = (s.statements() - before - 1) / static_cast<double>(n);
}
BENCHMARK(BM_FormSaveModify)->Unit(benchmark::kMillisecond);

void BM_RawSaveModify(benchmark::State& state) {
    Server& s = Server::get();
    std::int64_t n = 0;
    const double before = s.statements();
    for (auto _ : state) {
        const std::string update = "UPDATE ZXBS SET S_NOMBRE='Nombre " + std::to_string(n++ % 7) + "' WHERE S_ID=1 LIMIT 1";
        zx::test::execSql(s.raw.get(), "START TRANSACTION");
        zx::test::execSql(s.raw.get(), update);
        zx::test::execSql(s.raw.get(), "COMMIT");
    }
    state.counters["statements_per_save"] = (s.statements() - before - 1) / static_cast<double>(n);
}
BENCHMARK(BM_RawSaveModify)->Unit(benchmark::kMillisecond);

}  // namespace
