// CHECKTABLE over 200 tables that are in line with the dictionary (the
// dictionary not reloaded between checks, as callers that check many
// tables do), against reading the same tables' columns from
// information_schema over a plain libmariadb connection.
//
// Needs a running server: the connection file named by ZX_TEST_MARIADB_ENV
// (scripts/mariadb.sh start writes one; ctest's fixture does the same).
// Run: ZX_TEST_MARIADB_ENV=<file> build/default/bench/zx_bench_db_dictionary
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/runtime.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "db/table_check.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "platform/codec.h"
#include "support/temp_folder.h"
#include "support/zentrix_databases.h"
#include "xbase/reflection.h"

namespace {

using zx::xbase::Value;

constexpr int kTables = 200;

std::string tableName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "ZZB%03d", i);
    return name;
}

class Bench {
public:
    static Bench& get() {
        static Bench b;
        return b;
    }
    zx::xbase::Vm vm;
    Value settings, server;
    std::unique_ptr<zx::test::ZentrixDatabases> dbs;
    zx::test::MysqlHandle raw;
    zx::test_support::WorkFolder folder{"zx-bench-dictionary"};

private:
    Bench() : prompter_(std::make_shared<zx::kit::ScriptedPrompter>()), scope_(prompter_) {
        dbs = std::make_unique<zx::test::ZentrixDatabases>();
        const std::string config = dbs->config().name(), company = dbs->company().name();
        zx::test::MysqlHandle admin = dbs->config().connect();
        std::string tablas, campos;
        for (int i = 1; i <= kTables; ++i) {
            const std::string t = tableName(i);
            tablas += std::string(tablas.empty() ? "" : ",") + "('" + std::to_string(9000 + i) + "','" + t +
                      "','<','CODIGO',0)";
            campos += std::string(campos.empty() ? "" : ",") + "('" + t + "','CODIGO','C',6,0,'PRIMARY KEY',1),('" + t +
                      "','NOMBRE','C',40,0,'',2),('" + t + "','IMPORTE','N',12,2,'',3),('" + t +
                      "','ACTIVO','L',1,0,'',4),('" + t + "','ALTA','D',8,0,'',5),('" + t +
                      "','NOTA','M',10,0,'',6),('" + t + "','CANT','I',11,0,'',7),('" + t +
                      "','ESTADO','C',1,0,'DEFAULT ''A''',8)";
            zx::test::execSql(admin.get(), "CREATE TABLE `" + company + "`." + t +
                                               " (CODIGO CHAR(6) PRIMARY KEY, NOMBRE CHAR(40), IMPORTE DECIMAL(12,2),"
                                               " ACTIVO TINYINT(1), ALTA DATE, NOTA LONGTEXT, CANT INT(11),"
                                               " ESTADO CHAR(1) DEFAULT 'A')");
        }
        zx::test::execSql(admin.get(),
                          "INSERT INTO ZXTABLAS (TAB_NUMERO,TAB_NOMBRE,TAB_DSN,TAB_PRIMAR,TAB_VISTA) VALUES " + tablas);
        zx::test::execSql(admin.get(), "INSERT INTO ZXCAMPOS (CAM_TABLE,CAM_NAME,CAM_TYPE,CAM_LEN,CAM_DEC,CAM_EXTRA,"
                                       "CAM_ORDEN) VALUES " + campos);
        raw = dbs->company().connect();

        zx::db::registerDbLibrary(vm.registry());
        vm.registry().defineClass("TZXBENCHSETTINGS").onError(&zx::xbase::openRecordOnError);
        settings = vm.call("TZXBENCHSETTINGS");
        vm.memvars().declarePublic(*vm.symbol("OZX"), settings);
        const auto& env = dbs->config().env();
        server = vm.send(vm.call("TMSCONNECT"), "New");
        if (!vm.send(server, "Connect",
                     {Value("localhost"), Value(env.user), Value(env.password), Value(config), Value(0),
                      Value(env.socket), Value()})
                 .logical())
            throw std::runtime_error("the native connection to the bench server failed");
        auto set = [&](const char* member, const Value& v) { vm.send(settings, std::string("_") + member, {v}); };
        set("cTypeBD", Value("MYSQL"));
        set("lNativo", Value(true));
        set("oMySqlCon", server);
        set("cDsnData", Value(zx::platform::cp1252Upper(company)));
        set("cDsnConfig", Value(zx::platform::cp1252Upper(config)));
        set("cDsnDicc", Value(zx::platform::cp1252Upper(config)));
        set("lLoadTablas", Value(false));
        vm.call("ADD_DSN", {Value(config), Value(""), Value(""), Value("MYSQL")});
        vm.call("ADD_DSN", {Value(company), Value(""), Value(""), Value("MYSQL")});
        zx::db::DataDictionary::of(vm).load();
    }
    std::shared_ptr<zx::kit::ScriptedPrompter> prompter_;
    zx::kit::ScopedPrompter scope_;
};

void BM_CheckTable200(benchmark::State& state) {
    Bench& b = Bench::get();
    for (auto _ : state) {
        for (int i = 1; i <= kTables; ++i) {
            zx::db::TableCheckRequest r;
            r.table = Value(tableName(i));
            const auto result = zx::db::checkTable(b.vm, r);
            if (!result.known || !result.statements.empty()) {
                state.SkipWithError("a table was not in line");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kTables);
}

// The peer: the columns of each table from information_schema, every row
// fetched.
void BM_RawInformationSchema200(benchmark::State& state) {
    Bench& b = Bench::get();
    for (auto _ : state) {
        for (int i = 1; i <= kTables; ++i) {
            const std::string sql =
                "SELECT COLUMN_NAME,DATA_TYPE,CHARACTER_MAXIMUM_LENGTH,NUMERIC_PRECISION,NUMERIC_SCALE,COLUMN_TYPE,"
                "IS_NULLABLE,EXTRA,COLUMN_KEY,COLUMN_DEFAULT,COLUMN_COMMENT FROM information_schema.COLUMNS "
                "WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" + tableName(i) + "' ORDER BY ORDINAL_POSITION";
            if (mysql_real_query(b.raw.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
                state.SkipWithError(mysql_error(b.raw.get()));
                return;
            }
            MYSQL_RES* res = mysql_store_result(b.raw.get());
            while (mysql_fetch_row(res) != nullptr) {
            }
            mysql_free_result(res);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTables);
}

BENCHMARK(BM_CheckTable200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInformationSchema200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
