// Loading rows into typed values: the MySQL client layer against a plain
// mysql_store_result / mysql_fetch_row loop doing the same conversions.
//
// 100,000 rows of 12 mixed columns (numbers, decimals, texts padded and not,
// dates, date-times, a logical, NULLs). Needs a running server: the
// connection file named by ZX_TEST_MARIADB_ENV (scripts/mariadb.sh start
// writes one). Each case runs the query, stores the result and converts
// every row; the "Convert" cases convert an already stored result only.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/mysql_connection.h"
#include "db/mysql_handles.h"
#include "db/mysql_statement.h"
#include "db/typed_value.h"
#include "support/mariadb_env.h"
#include "xbase/date.h"
#include "xbase/value.h"

namespace {

using zx::xbase::Value;

constexpr int kRows = 100000;
constexpr const char* kQuery = "SELECT * FROM bench_rows";

class BenchData {
public:
    static BenchData& get() {
        static BenchData data;
        return data;
    }
    const zx::test::MariadbEnv& env() const { return db_->env(); }
    const std::string& database() const { return db_->name(); }

private:
    BenchData() {
        db_ = std::make_unique<zx::test::TestDatabase>("zxbench");
        auto m = db_->connect();
        zx::test::execSql(m.get(),
                          "CREATE TABLE bench_rows (id INT PRIMARY KEY, big BIGINT, price DECIMAL(12,2), "
                          "ratio DOUBLE, code CHAR(10), name VARCHAR(40), notes TEXT, day DATE, "
                          "stamp DATETIME, changed TIMESTAMP NULL DEFAULT NULL, active TINYINT(1), "
                          "city VARCHAR(20)) CHARACTER SET latin1");
        zx::test::execSql(m.get(),
                          "INSERT INTO bench_rows SELECT seq, seq * 1000003, seq / 7, seq / 3.0, "
                          "CONCAT('C', seq % 1000), CONCAT('Nombre del cliente ', seq), "
                          "IF(seq % 5 = 0, NULL, CONCAT('Notas sobre el pedido numero ', seq)), "
                          "'2024-01-01' + INTERVAL (seq % 365) DAY, "
                          "'2024-01-01 08:00:00' + INTERVAL seq SECOND, "
                          "IF(seq % 3 = 0, NULL, '2024-02-01 10:00:00' + INTERVAL seq MINUTE), "
                          "seq % 2, IF(seq % 7 = 0, NULL, 'Malaga') FROM seq_1_to_" + std::to_string(kRows));
    }
    std::unique_ptr<zx::test::TestDatabase> db_;
};

zx::test::MysqlHandle rawConnection() {
    const auto& d = BenchData::get();
    return zx::test::connectMysql(d.env(), zx::test::Transport::Socket, d.database());
}

// ---- the raw loop: the client library and the conversions written out ----------

enum class Kind { Integer, Decimal, Padded, Plain, Date, Nil };

struct RawColumn {
    Kind kind;
    std::uint32_t pad;
    int decimals;
};

std::vector<RawColumn> rawColumns(MYSQL_RES* res) {
    std::vector<RawColumn> cols;
    const unsigned n = mysql_num_fields(res);
    MYSQL_FIELD* f = mysql_fetch_fields(res);
    for (unsigned i = 0; i < n; ++i) {
        switch (f[i].type) {
            case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_INT24: case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: case MYSQL_TYPE_NEWDECIMAL:
            case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_YEAR: {
                const int dec = static_cast<int>(f[i].decimals);
                if (dec == 0) cols.push_back({Kind::Integer, 0, 0});
                else cols.push_back({Kind::Decimal, 0, dec >= 31 ? zx::xbase::currentDecimals() : dec});
                break;
            }
            case MYSQL_TYPE_DATE: cols.push_back({Kind::Date, 0, 0}); break;
            case MYSQL_TYPE_BLOB: case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB:
                cols.push_back({Kind::Plain, 0, 0});
                break;
            case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP:
            case MYSQL_TYPE_TIME:
                cols.push_back({Kind::Padded, static_cast<std::uint32_t>(std::min<unsigned long>(f[i].length, 65535)), 0});
                break;
            default: cols.push_back({Kind::Nil, 0, 0}); break;
        }
    }
    return cols;
}

int twoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

Value rawConvert(const RawColumn& c, const char* p, unsigned long len) {
    switch (c.kind) {
        case Kind::Integer: {
            if (!p) return Value::integer(0);
            std::int64_t i = 0;
            std::from_chars(p, p + len, i);
            return Value::integer(i);
        }
        case Kind::Decimal: {
            if (!p) return Value::numberDec(0.0, c.decimals);
            double d = 0;
            std::from_chars(p, p + len, d);
            return Value::numberDec(d, c.decimals);
        }
        case Kind::Padded: {
            const std::size_t total = std::max<std::size_t>(p ? len : 0, c.pad);
            auto* body = zx::xbase::TextBody::makeUninitialised(total, total);
            if (p) std::memcpy(body->data(), p, len);
            std::memset(body->data() + (p ? len : 0), ' ', total - (p ? len : 0));
            return Value::fromBody(body);
        }
        case Kind::Plain: return Value(p ? std::string_view(p, len) : std::string_view());
        case Kind::Date: {
            if (!p || len < 10) return Value::emptyDate();
            const int y = twoDigits(p) * 100 + twoDigits(p + 2);
            return Value::date(zx::xbase::julianFromYmd(y, twoDigits(p + 5), twoDigits(p + 8)));
        }
        case Kind::Nil: break;
    }
    return Value();
}

double rawLoad(MYSQL_RES* res, std::vector<Value>& row) {
    const auto cols = rawColumns(res);
    row.resize(cols.size());
    double sink = 0;
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        for (std::size_t i = 0; i < cols.size(); ++i) row[i] = rawConvert(cols[i], r[i], len[i]);
        sink += row[0].num();
    }
    return sink;
}

void BM_RawFetchRowLoop(benchmark::State& state) {
    auto m = rawConnection();
    std::vector<Value> row;
    for (auto _ : state) {
        if (mysql_real_query(m.get(), kQuery, std::strlen(kQuery)) != 0) throw std::runtime_error(mysql_error(m.get()));
        MYSQL_RES* res = mysql_store_result(m.get());
        benchmark::DoNotOptimize(rawLoad(res, row));
        mysql_free_result(res);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawFetchRowLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the layer: a statement record, fetch, typed row --------------------------

// The handle table of the layer's runs (a program keeps one per VM).
zx::db::MysqlHandles& benchHandles() {
    static zx::db::MysqlHandles handles;
    return handles;
}

std::int64_t layerConnection() {
    const auto& d = BenchData::get();
    auto& handles = benchHandles();
    const std::int64_t id = handles.newConnection();
    zx::db::ConnectParams p;
    p.host = "localhost";
    p.user = d.env().user;
    p.password = d.env().password;
    p.database = d.database();
    p.socket = d.env().socket;
    if (!handles.connection(id)->connect(p)) throw std::runtime_error(handles.errorText(id));
    return id;
}

double layerLoad(zx::db::MysqlStatement& st, std::vector<Value>& row) {
    double sink = 0;
    while (st.fetch()) {
        st.loadTypedRow(row);
        sink += row[0].num();
    }
    return sink;
}

void BM_LayerTypedLoad(benchmark::State& state) {
    auto& handles = benchHandles();
    const std::int64_t id = layerConnection();
    zx::db::MysqlStatement st(id);
    std::vector<Value> row;
    for (auto _ : state) {
        if (!st.open(*handles.connection(id), kQuery)) throw std::runtime_error(handles.errorText(id));
        benchmark::DoNotOptimize(layerLoad(st, row));
        st.reset();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    handles.closeConnection(id);
}
BENCHMARK(BM_LayerTypedLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- conversion only, over a result already stored ------------------------------

void BM_RawConvertStored(benchmark::State& state) {
    auto m = rawConnection();
    mysql_real_query(m.get(), kQuery, std::strlen(kQuery));
    MYSQL_RES* res = mysql_store_result(m.get());
    std::vector<Value> row;
    for (auto _ : state) {
        mysql_data_seek(res, 0);
        benchmark::DoNotOptimize(rawLoad(res, row));
    }
    mysql_free_result(res);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawConvertStored)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerConvertStored(benchmark::State& state) {
    auto& handles = benchHandles();
    const std::int64_t id = layerConnection();
    zx::db::MysqlStatement st(id);
    st.open(*handles.connection(id), kQuery);
    std::vector<Value> row;
    for (auto _ : state) {
        st.goTo(0);  // row 1: the pointer stands on the first row
        double sink = 0;
        if (st.read()) {
            st.loadTypedRow(row);
            sink += row[0].num();
        }
        benchmark::DoNotOptimize(sink + layerLoad(st, row));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    st.reset();
    handles.closeConnection(id);
}
BENCHMARK(BM_LayerConvertStored)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
