// The described databases created on the test server: what the server made
// (information_schema) against the description, the dictionary's rows, and
// running the creation again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/schema/schema.h"
#include "db/schema/schema_apply.h"
#include "db/schema/schema_sql.h"
#include "platform/codec.h"
#include "platform/process.h"
#include "support/mariadb_env.h"
#include "support/zentrix_databases.h"

namespace zx::db::schema {
namespace {

using namespace zx::platform::literals;
using zx::test::TestDatabase;

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// Builds the described databases on a live server and reads them back, through information_schema
// and through the stored rows. The fixture supplies the parsed description, one database for each
// of the two roles and a connection that the helpers share. A test has to apply a role before it
// reads that role's tables. Expected column types and defaults are computed here from the
// description, so an error in the SQL generator cannot hide in both sides of a comparison. Later
// tests cover repeated runs, a refused row and the command line tool.
const std::string kProjectSchema = zx::test::zentrixSchemaPath();

class SchemaDatabases : public ::testing::Test {
protected:
    // Must stay the first member: the references and the pointer below are initialised from it,
    // and members are initialised in the order they are declared.
    zx::test::ZentrixDatabases made{false};
    const Schema& schema = made.schema();
    const TestDatabase& config = made.config();
    const TestDatabase& company = made.company();
    MYSQL* conn = made.connection();

    // The work goes by role alone. The address check catches a call that pairs a role with the
    // other database, which would make later reads look in the wrong place.
    ApplyResult apply(const TestDatabase& db, const char* role) {
        EXPECT_EQ(&db, &made.database(role));
        return made.apply(role);
    }

    // Returns the whole result as text, with SQL NULL as an empty optional so that it stays
    // distinct from an empty string.
    std::vector<Row> rows(const std::string& sql) {
        // Throws because googletest's ASSERT macros need a function that returns void. The
        // exception still fails the running test, and it carries the SQL with it.
        if (mysql_real_query(conn, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
            throw std::runtime_error("SQL failed: " + std::string(mysql_error(conn)) + "\n  in: " + sql);
        // The stored result is copied to the client in full, which leaves the connection free for
        // the next query, and the unique_ptr frees it on every way out.
        std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> res(mysql_store_result(conn),
                                                                     &mysql_free_result);
        std::vector<Row> out;
        // A statement that produces no result set has nothing to store, and gives an empty list.
        if (!res) return out;
        const unsigned n = mysql_num_fields(res.get());
        while (MYSQL_ROW r = mysql_fetch_row(res.get())) {
            // The lengths belong to the row just fetched, so they are asked for again on each
            // pass. Using them keeps values that contain zero bytes whole.
            const unsigned long* len = mysql_fetch_lengths(res.get());
            Row row;
            for (unsigned i = 0; i < n; ++i)
                row.push_back(r[i] ? Cell(std::string(r[i], len[i])) : std::nullopt);
            out.push_back(std::move(row));
        }
        return out;
    }

    std::string value(const std::string& sql) { return zx::test::queryValue(conn, sql); }

    std::string count(const TestDatabase& db, const std::string& table) {
        return value("SELECT COUNT(*) FROM `" + db.name() + "`.`" + table + "`");
    }
};

// What information_schema shows for a column of the description, worked
// out here from the type letter rather than from the generator.
std::string expectedType(const Column& c) {
    // length and decimals come from the description, so an 'I' column of length 11 must read
    // int(11), display width included.
    switch (c.type) {
    case 'C': return (c.varying ? "varchar(" : "char(") + std::to_string(c.length) + ")";
    case 'N': return "decimal(" + std::to_string(c.length) + "," + std::to_string(c.decimals) + ")";
    case 'L': return "tinyint(1)";
    case 'I': return "int(" + std::to_string(c.length) + ")";
    case 'D': return "date";
    case 'M': return "longtext";
    // The reader accepts C, N, L, D, M, B and I, which leaves B for this branch.
    default: return "longblob";
    }
}

// Follows the way MariaDB reports COLUMN_DEFAULT. A nullable column without a default shows the
// text NULL, a NOT NULL column without one shows a real SQL NULL, and character defaults come back
// inside quotes.
Cell expectedDefault(const Column& c) {
    std::optional<std::string> v = c.defaultValue;
    // NOT NULL text and number columns get an implicit '' or 0 when the description gives no
    // default. Dates, memos and auto-increment columns get none.
    if (!v && !c.nullable && !c.autoIncrement) {
        if (c.type == 'C') v = "";
        else if (c.type == 'N' || c.type == 'L' || c.type == 'I') v = "0";
    }
    if (!v) return c.nullable ? Cell("NULL") : std::nullopt;
    if (c.type == 'C') return "'" + *v + "'";
    // The server shows a decimal default with all its declared places, so 0 in a column with 2
    // decimals must be compared as 0.00.
    if (c.type == 'N') {
        char text[80];
        std::snprintf(text, sizeof text, "%.*f", c.decimals, std::strtod(v->c_str(), nullptr));
        return std::string(text);
    }
    return v;
}

// The quotes tell the two cases apart: a cell holding the text NULL prints as 'NULL', a real SQL
// NULL prints bare. The default check depends on this.
std::string show(const Cell& c) { return c ? "'" + *c + "'" : "NULL"; }

TEST_F(SchemaDatabases, TablesMatchTheDescription) {
    apply(config, "config");
    apply(company, "company");
    std::size_t foreignKeys = 0;
    for (const auto& [db, role] : {std::pair{&config, "config"}, std::pair{&company, "company"}}) {
        const Database& described = *schema.database(role);
        const std::string where = " WHERE TABLE_SCHEMA='" + db->name() + "'";
        // The count catches tables the description does not have. The loop below catches the
        // missing ones.
        EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.TABLES" + where),
                  std::to_string(described.tables.size()));
        for (const Table& t : described.tables) {
            SCOPED_TRACE(role + std::string(".") + t.name);
            const std::string table = where + " AND TABLE_NAME='" + t.name + "'";
            const auto info = rows("SELECT ENGINE,TABLE_COLLATION FROM information_schema.TABLES" + table);
            // This stops the test if it fails, because the next lines index info[0].
            ASSERT_EQ(info.size(), 1u) << "missing table";
            EXPECT_EQ(show(info[0][0]), "'InnoDB'");
            // rfind with position 0 is a prefix test, so any latin1 collation passes.
            EXPECT_EQ(info[0][1].value_or("").rfind("latin1_", 0), 0u);

            const auto cols = rows(
                "SELECT COLUMN_NAME,COLUMN_TYPE,IS_NULLABLE,COLUMN_DEFAULT,EXTRA FROM information_schema.COLUMNS" +
                table + " ORDER BY ORDINAL_POSITION");
            // Columns are paired by position from here on. That needs equal counts, and it is why
            // the query sorts by ORDINAL_POSITION.
            ASSERT_EQ(cols.size(), t.columns.size());
            for (std::size_t i = 0; i < cols.size(); ++i) {
                const Column& c = t.columns[i];
                SCOPED_TRACE(c.name);
                EXPECT_EQ(show(cols[i][0]), show(c.name));
                EXPECT_EQ(show(cols[i][1]), show(expectedType(c)));
                EXPECT_EQ(show(cols[i][2]), c.nullable ? "'YES'" : "'NO'");
                EXPECT_EQ(show(cols[i][3]), show(expectedDefault(c)));
                EXPECT_EQ(show(cols[i][4]), c.autoIncrement ? "'auto_increment'" : "''");
            }

            // Both sides are reduced to one text per key name, such as "unique:A,B", so a single
            // map comparison covers names, uniqueness, columns and column order.
            std::map<std::string, std::string> keys, described_keys;
            for (const Row& r : rows("SELECT INDEX_NAME,NON_UNIQUE,COLUMN_NAME FROM information_schema.STATISTICS" +
                                     table + " ORDER BY INDEX_NAME,SEQ_IN_INDEX")) {
                // STATISTICS has one row per key column, sorted by SEQ_IN_INDEX. The first row of
                // a key writes the prefix and later ones add a comma and their column.
                std::string& k = keys[*r[0]];
                k += (k.empty() ? (*r[1] == "0" ? "unique:" : "index:") : ",") + *r[2];
            }
            for (const Key& k : t.keys) {
                // Primary and unique keys share the "unique:" prefix and differ only by name.
                // InnoDB adds an index of its own for a foreign key whose columns have none, and
                // that would show up as an extra key.
                std::string text = k.kind == KeyKind::Index ? "index:" : "unique:";
                for (std::size_t i = 0; i < k.columns.size(); ++i) text += (i ? "," : "") + k.columns[i];
                described_keys[k.name] = text;
            }
            EXPECT_EQ(keys, described_keys);

            // The join yields one row per key column, so the count check and the [0] lookups below
            // fit foreign keys of a single column.
            const auto fks = rows(
                "SELECT r.CONSTRAINT_NAME,r.REFERENCED_TABLE_NAME,r.DELETE_RULE,r.UPDATE_RULE,"
                "k.COLUMN_NAME,k.REFERENCED_COLUMN_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS r "
                "JOIN information_schema.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA=r.CONSTRAINT_SCHEMA AND "
                "k.CONSTRAINT_NAME=r.CONSTRAINT_NAME AND k.TABLE_NAME=r.TABLE_NAME WHERE r.CONSTRAINT_SCHEMA='" +
                db->name() + "' AND r.TABLE_NAME='" + t.name + "'");
            ASSERT_EQ(fks.size(), t.foreignKeys.size());
            for (std::size_t i = 0; i < fks.size(); ++i) {
                const ForeignKey& f = t.foreignKeys[i];
                EXPECT_EQ(*fks[i][0], f.name);
                // Depending on lower_case_table_names the server may report the table name in
                // lower case, so it is raised before comparing.
                EXPECT_EQ(platform::cp1252Upper(*fks[i][1]), f.refTable);
                EXPECT_EQ(*fks[i][2] + " " + *fks[i][3], "CASCADE CASCADE");
                EXPECT_EQ(*fks[i][4] + ">" + *fks[i][5], f.columns[0] + ">" + f.refColumns[0]);
                ++foreignKeys;
            }
        }
    }
    EXPECT_EQ(foreignKeys, 1u);  // the component pages' link to their directory
}

TEST_F(SchemaDatabases, DictionaryRowsReadBack) {
    const ApplyResult cfg = apply(config, "config");
    const ApplyResult emp = apply(company, "company");
    // Used by index below: the first seed table is ZXTABLAS, with one row per described table.
    const std::vector<SeedTable> seeds = dictionaryRows(schema);
    std::uint64_t total = 0;
    for (const SeedTable& s : seeds) {
        EXPECT_EQ(count(config, s.table), std::to_string(s.rows.size())) << s.table;
        total += s.rows.size();
    }
    // The database started empty, so each dictionary row counts as added.
    EXPECT_EQ(cfg.rowsAdded, total);
    EXPECT_EQ(emp.rowsAdded, 0u);  // the company database holds no dictionary
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + company.name() +
                    "' AND TABLE_NAME='ZXTABLAS'"),
              "0");

    const std::string db = "`" + config.name() + "`.";
    // Joins the cells of a single row with "|". Any other row count returns text such as "rows:
    // 0", which fails the comparison and says why.
    const auto one = [&](const std::string& sql) {
        const auto r = rows(sql);
        std::string out;
        if (r.size() != 1) return "rows: " + std::to_string(r.size());
        for (const Cell& c : r[0]) out += (out.empty() ? "" : "|") + c.value_or("NULL");
        return out;
    };
    // What LOADTABLAS reads: every table, not a view.
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + db + "ZXTABLAS WHERE TAB_VISTA=0"), std::to_string(seeds[0].rows.size()));
    struct Case {
        std::string columns, table, where, expected;
    };
    // An empty cell still takes its place: "L|1|0|0||9" has an empty CAM_EXTRA, and a closing bar
    // is an empty last column. The HEX case checks the stored bytes, where é must be the single
    // byte E9.
    const Case cases[] = {
        {"TAB_NUMERO,TAB_DSN,TAB_APLICA,TAB_PRIMAR,TAB_DESCRI,TAB_SINGUL,TAB_VISTA", "ZXTABLAS",
         "TAB_NOMBRE='ZXTABLAS'", "0001|-|00|TAB_NOMBRE|Tablas|Tabla|0"},
        {"TAB_DSN,TAB_APLICA,TAB_PRIMAR,HEX(TAB_DESCRI),TAB_SINGUL", "ZXTABLAS", "TAB_NOMBRE='NMTABPRES'",
         "<|12|PRE_REG|5072E97374616D6F73|" + std::string("Préstamo"_w)},
        {"TAB_DSN,TAB_PRIMAR", "ZXTABLAS", "TAB_NOMBRE='ZXMENU'", ".|MNU_MODULO,MNU_VERTIC,MNU_HORIZO"},
        {"CAM_TYPE,CAM_LEN,CAM_DEC,CAM_ZERO,CAM_EXTRA,CAM_ORDEN", "ZXCAMPOS",
         "CAM_TABLE='NMCONCEPTOS' AND CAM_NAME='CON_ACTIVO'", "L|1|0|0||9"},
        {"CAM_TYPE,CAM_LEN,CAM_DEC", "ZXCAMPOS", "CAM_TABLE='NMRECIBOS' AND CAM_NAME='REC_VALCAM'", "N|14|4"},
        {"CAM_TYPE,CAM_LEN,CAM_EXTRA", "ZXCAMPOS", "CAM_TABLE='ZXAUDITORIA' AND CAM_NAME='AUD_NUMERO'",
         "I|11|NOT NULL AUTO_INCREMENT PRIMARY KEY"},
        {"CAM_ZERO", "ZXCAMPOS", "CAM_TABLE='ZXEMPRESA' AND CAM_NAME='EMP_CODIGO'", "1"},
        {"GROUP_CONCAT(OPC_TITULO ORDER BY OPC_ORDEN SEPARATOR '/')", "ZXCAMPOSOP",
         "OPC_TABLE='NMFECHAS' AND OPC_CAMPO='FCH_ESTADO'", "I Incompleta/P Procesada/R Reversada"},
        {"LNK_FIELDS,LNK_FIELDD,LNK_UPDATE,LNK_DELETE,LNK_RUN,LNK_REFERE", "ZXLINK",
         "LNK_TABLES='ZXCBTE' AND LNK_TABLED='ZXCBTEDET'", "CBT_NUMERO|CBD_NUMERO|0|1|1|"},
        {"LNK_FIELDS,LNK_FIELDD", "ZXLINK", "LNK_TABLES='NMRECIBOS'", "REC_CODSUC,REC_NUMERO|HIS_CODSUC,HIS_NUMREC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one("SELECT " + c.columns + " FROM " + db + c.table + " WHERE " + c.where), c.expected) << c.where;

    // The logical list of the dictionary is exactly the TINYINT(1) columns
    // of both databases.
    const std::string logicals =
        value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA IN ('" + config.name() + "','" +
              company.name() + "') AND COLUMN_TYPE='tinyint(1)'");
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + db + "ZXCAMPOS WHERE CAM_TYPE='L'"), logicals);
    // Equal totals could hide a wrong name on each side. The join requires every 'L' row to meet a
    // real tinyint(1) column of the same table and name.
    EXPECT_EQ(value("SELECT COUNT(*) FROM " + db + "ZXCAMPOS c JOIN information_schema.COLUMNS i ON "
                    "i.TABLE_SCHEMA IN ('" + config.name() + "','" + company.name() + "') AND "
                    "i.TABLE_NAME=c.CAM_TABLE AND i.COLUMN_NAME=c.CAM_NAME WHERE c.CAM_TYPE='L' AND "
                    "i.COLUMN_TYPE='tinyint(1)'"),
              logicals);

    // A logical column stores and returns 0/1 as TINYINT(1); its default is true.
    zx::test::execSql(conn, "INSERT INTO `" + company.name() + "`.NMCONCEPTOS (CON_CODIGO) VALUES ('A001')");
    const std::string sql = "SELECT CON_ACTIVO,CON_ISLR FROM `" + company.name() + "`.NMCONCEPTOS";
    // Uses the client API directly because rows() returns only text and drops the column metadata
    // checked below.
    ASSERT_EQ(mysql_real_query(conn, sql.data(), sql.size()), 0) << mysql_error(conn);
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> res(mysql_store_result(conn), &mysql_free_result);
    // The field description belongs to the result, so it is valid only while res is alive. Field 0
    // is CON_ACTIVO.
    const MYSQL_FIELD* field = mysql_fetch_field_direct(res.get(), 0);
    EXPECT_EQ(field->type, MYSQL_TYPE_TINY);
    EXPECT_EQ(field->length, 1u);
    MYSQL_ROW row = mysql_fetch_row(res.get());
    // Reads as CON_ACTIVO 1 followed by CON_ISLR 0. The insert set neither column, so both digits
    // are defaults.
    EXPECT_EQ(std::string(row[0]) + std::string(row[1]), "10");
}

TEST_F(SchemaDatabases, ApplyingAgainAddsNothingAndKeepsChanges) {
    const ApplyResult first = apply(config, "config");
    // Counted before the edits, so that equality after the second run proves the deleted row came
    // back.
    const std::string before = count(config, "ZXCAMPOS");
    const std::string db = "`" + config.name() + "`.";
    // The three edits cover the ways an installation may differ from the description: a changed
    // dictionary row, a new row in a table that is not seeded, and a missing dictionary row.
    zx::test::execSql(conn, "UPDATE " + db + "ZXTABLAS SET TAB_DESCRI='" + std::string("Mi menú"_w) + "' WHERE TAB_NOMBRE='ZXMENU'");
    zx::test::execSql(conn, "INSERT INTO " + db + "ZXMENU (MNU_MODULO,MNU_VERTIC,MNU_HORIZO) VALUES ('00','A','001')");
    zx::test::execSql(conn, "DELETE FROM " + db + "ZXCAMPOS WHERE CAM_TABLE='ZXMENU' AND CAM_NAME='MNU_BMP'");

    const ApplyResult second = apply(config, "config");
    // The table count includes tables that already existed, so it stays the same on a second run.
    EXPECT_EQ(second.tables, first.tables);
    EXPECT_EQ(second.rowsAdded, 1u);  // only the deleted row comes back
    EXPECT_EQ(count(config, "ZXCAMPOS"), before);
    // A seed row whose key is already there leaves the stored one as it is, so the edited text
    // survives.
    EXPECT_EQ(value("SELECT TAB_DESCRI FROM " + db + "ZXTABLAS WHERE TAB_NOMBRE='ZXMENU'"), "Mi menú"_w);
    EXPECT_EQ(count(config, "ZXMENU"), "1");

    EXPECT_EQ(apply(config, "config").rowsAdded, 0u);
    EXPECT_EQ(count(config, "ZXTABLAS"), std::to_string(dictionaryRows(schema)[0].rows.size()));
}

TEST_F(SchemaDatabases, TablesOnlyWithoutSeeding) {
    ApplyOptions options;
    options.seed = false;
    // Calls applyDatabase itself because the fixture's apply() takes no options.
    const ApplyResult r = applyDatabase(conn, schema, *schema.database("config"), config.name(), options);
    EXPECT_EQ(r.tables, schema.database("config")->tables.size());
    EXPECT_EQ(r.rowsAdded, 0u);
    EXPECT_EQ(count(config, "ZXTABLAS"), "0");
    // A name that could leave its quotes is refused before anything is sent.
    EXPECT_THROW(applyDatabase(conn, schema, *schema.database("config"), "x`; DROP DATABASE y", options),
                 std::invalid_argument);
}

TEST_F(SchemaDatabases, RefusedRowRollsBackTheDictionary) {
    // A link table left over with a narrower column refuses the link rows
    // (strict mode): no dictionary row stays.
    zx::test::execSql(conn, "CREATE TABLE `" + config.name() +
                                      "`.ZXLINK (LNK_TABLES CHAR(40) NOT NULL DEFAULT '', LNK_FIELDS CHAR(5) NOT "
                                      "NULL DEFAULT '', LNK_TABLED CHAR(40) NOT NULL DEFAULT '', LNK_FIELDD "
                                      "CHAR(100) NOT NULL DEFAULT '', LNK_SETS CHAR(200) NOT NULL DEFAULT '', "
                                      "LNK_SETD CHAR(200) NOT NULL DEFAULT '', LNK_UPDATE TINYINT(1) NOT NULL "
                                      "DEFAULT 0, LNK_DELETE TINYINT(1) NOT NULL DEFAULT 0, LNK_RUN TINYINT(1) NOT "
                                      "NULL DEFAULT 1, LNK_REFERE CHAR(10) NOT NULL DEFAULT '', PRIMARY KEY "
                                      "(LNK_TABLES,LNK_TABLED,LNK_FIELDD)) ENGINE=InnoDB DEFAULT CHARSET=latin1");
    // The leftover table survives because tables are created with IF NOT EXISTS. Its LNK_FIELDS
    // holds 5 characters, while a link field such as CBT_NUMERO needs 10.
    try {
        apply(config, "config");
        FAIL() << "no error";
    } catch (const ApplyError& e) {
        // 1406 is the server's "data too long for column" error.
        EXPECT_EQ(e.code(), 1406u) << e.what();
        EXPECT_EQ(e.statement().rfind("INSERT INTO `ZXLINK`", 0), 0u);
        EXPECT_NE(std::string(e.what()).find("LNK_FIELDS"), std::string::npos);
    }
    // ZXLINK is the last dictionary table to be filled, so the others already had their rows when
    // it failed. The tables themselves remain, since creating a table commits at once in MySQL and
    // MariaDB; only the rows are undone.
    EXPECT_EQ(count(config, "ZXTABLAS"), "0");
    EXPECT_EQ(count(config, "ZXCAMPOS"), "0");
}

TEST_F(SchemaDatabases, ToolAppliesFromTheConnectionFile) {
    const char* envFile = std::getenv(zx::test::kMariadbEnvVariable);
    // Checked before the pointer is used as a program argument, because a string cannot be built
    // from null.
    ASSERT_NE(envFile, nullptr);
    platform::ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    // The --name options put the fixture's databases in place of the default names in the
    // description. With no role after "apply", both databases are made, as the two checks below
    // confirm.
    const auto out = platform::runProcessCapture(
        {ZXSCHEMA_PROGRAM, "--schema", kProjectSchema, "--env-file", envFile, "--name", "config=" + config.name(),
         "--name", "company=" + company.name(), "apply"},
        options);
    ASSERT_EQ(out.exitCode, 0);
    EXPECT_EQ(count(config, "ZXTABLAS"), std::to_string(dictionaryRows(schema)[0].rows.size()));
    EXPECT_EQ(value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA='" + company.name() + "'"),
              std::to_string(schema.database("company")->tables.size()));

    // The printed script, run as a client would, makes the same rows: its
    // UTF-8 texts arrive as the tables' latin1.
    TestDatabase printed{"zxsql"};
    // Printing the script is done without a connection file, and --name makes its statements go to
    // the new database.
    const auto script = platform::runProcessCapture(
        {ZXSCHEMA_PROGRAM, "--schema", kProjectSchema, "--name", "config=" + printed.name(), "sql", "config"},
        options);
    ASSERT_EQ(script.exitCode, 0);
    const auto& env = zx::test::MariadbEnv::get();
    zx::test::MysqlHandle client(mysql_init(nullptr));
    // CLIENT_MULTI_STATEMENTS lets the whole script go out as one query. No database is selected,
    // so the script has to name its own.
    ASSERT_NE(mysql_real_connect(client.get(), "localhost", env.user.c_str(), env.password.c_str(), nullptr, 0,
                                 env.socket.c_str(), CLIENT_MULTI_STATEMENTS),
              nullptr)
        << mysql_error(client.get());
    ASSERT_EQ(mysql_real_query(client.get(), script.out.data(), script.out.size()), 0) << mysql_error(client.get());
    // Each statement's result has to be taken before the next can be read. mysql_next_result gives
    // 0 while more follow, -1 at the end and a positive number on an error.
    do {
        if (MYSQL_RES* res = mysql_store_result(client.get())) mysql_free_result(res);
    } while (mysql_next_result(client.get()) == 0);
    // The loop ends the same way on success and on failure, so a statement refused halfway is seen
    // only here.
    ASSERT_EQ(mysql_errno(client.get()), 0u) << mysql_error(client.get());
    for (const char* table : {"ZXTABLAS", "ZXCAMPOS", "ZXCAMPOSOP", "ZXLINK"})
        EXPECT_EQ(count(printed, table), count(config, table)) << table;
    EXPECT_EQ(value("SELECT HEX(TAB_DESCRI) FROM `" + printed.name() + "`.ZXTABLAS WHERE TAB_NOMBRE='NMTABPRES'"),
              "5072E97374616D6F73");

    // A role the description lacks is a usage error; nothing is sent.
    const auto bad =
        platform::runProcessCapture({ZXSCHEMA_PROGRAM, "--schema", kProjectSchema, "ddl", "ventas"}, options);
    // The exit code tells a usage error apart, and the empty output shows that no partial script
    // was printed.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.out.empty());
}

}  // namespace
}  // namespace zx::db::schema
