// The SELECT texts an opening makes: tables, WHERE parts, limits,
// exclusions, structure-only texts and renames of whole identifiers.
#include <gtest/gtest.h>

#include "table/sql_text.h"

namespace zx::table {
namespace {

// Passes fixed SQL texts to string functions and compares the results character by character, so
// the blanks in the expected texts count as well. No server or shared state is involved, and the
// tests can run in any order. Tables of cases are walked with EXPECT and print the statement, so
// one failing case does not hide the next. The names found come back in upper case from
// tableOfSelect, which takes the first word after FROM even when a parenthesis precedes it.
TEST(SqlText, TableAndParts) {
    const struct {
        const char *sql, *table;
    } cases[] = {
        {"SELECT * FROM zxclientes WHERE CLI_CODIGO='1'", "ZXCLIENTES"},
        {"select a from Tab\r\nwhere a=1 group by a", "TAB"},
        {"SELECT 1", ""},
        {"SELECT * FROM (SELECT 1) x", "SELECT"},
    };
    for (const auto& c : cases) EXPECT_EQ(tableOfSelect(c.sql), c.table) << c.sql;
    // An ORDER BY ends the condition and takes the LIMIT after it along, whatever the flag says.
    // The flag decides only when LIMIT follows the condition directly: true drops it, false keeps
    // it.
    EXPECT_EQ(whereOfSelect("SELECT * FROM T WHERE A=1 ORDER BY A LIMIT 5", false), " WHERE A=1");
    EXPECT_EQ(whereOfSelect("SELECT * FROM T WHERE A=1 LIMIT 5", true), " WHERE A=1");
    EXPECT_EQ(whereOfSelect("SELECT * FROM T WHERE A=1 LIMIT 5", false), " WHERE A=1 LIMIT 5");
    EXPECT_EQ(whereOfSelect("SELECT * FROM T", false), "");
    EXPECT_EQ(selectListOf("SELECT A,B FROM T WHERE X", false), "SELECT A,B");
    // With true the result runs on through the FROM part and stops before WHERE.
    EXPECT_EQ(selectListOf("SELECT A,B FROM T WHERE X", true), "SELECT A,B FROM T");
    EXPECT_EQ(afterFrom("SELECT A FROM  T WHERE X "), "T WHERE X");
    EXPECT_EQ(firstTableName("SELECT A FROM T1 INNER JOIN T2"), "T1");
    EXPECT_EQ(firstTableName("T1 INNER JOIN T2"), "T1");
}

TEST(SqlText, BareNamesBecomeSelects) {
    EXPECT_EQ(selectText("ZXCLIENTES"), "SELECT * FROM ZXCLIENTES");
    // Each line break becomes one blank, so the final one stays as a trailing blank.
    EXPECT_EQ(selectText("SELECT A\nFROM T\n"), "SELECT A FROM T ");
    EXPECT_EQ(selectText("SHOW TABLES"), "SHOW TABLES");
}

TEST(SqlText, ExclusionGoesBeforeOrderAndLimitStaysLast) {
    // With no WHERE and nothing after the table, the condition is added bare; otherwise it goes in
    // parentheses, joined by AND to a condition already there. A LIMIT written before ORDER BY is
    // moved behind it. A statement that already contains X=1 is returned unchanged.
    const struct {
        const char *sql, *out;
    } cases[] = {
        {"SELECT * FROM T", "SELECT * FROM T WHERE  NOT X=1"},
        {"SELECT * FROM T WHERE A=2", "SELECT * FROM T WHERE ( NOT X=1) AND A=2"},
        {"SELECT * FROM T WHERE X=1", "SELECT * FROM T WHERE X=1"},  // already there
        {"SELECT * FROM T ORDER BY A LIMIT 10", "SELECT * FROM T WHERE ( NOT X=1)  ORDER BY A LIMIT 10"},
        {"SELECT * FROM T LIMIT 10 ORDER BY A", "SELECT * FROM T WHERE ( NOT X=1)  ORDER BY A LIMIT 10"},
        {"SELECT A FROM T GROUP BY A HAVING COUNT(*)>1", "SELECT A FROM T WHERE ( NOT X=1)  GROUP BY A HAVING COUNT(*)>1"},
    };
    for (const auto& c : cases) EXPECT_EQ(addExclusion(c.sql, "X=1", " NOT "), c.out) << c.sql;
    EXPECT_EQ(addExclusion("SELECT * FROM T", "", " NOT "), "SELECT * FROM T");
}

// The list's statement narrowed to one key: its own condition kept whole
// (an OR inside it cannot widen the rows), order and limit dropped.
TEST(SqlText, NarrowedSelectKeepsItsOwnConditionWhole) {
    // AND binds tighter than OR: without the parentheses, A=2 OR B=3 AND K=1 would let through a
    // row with A=2 and K=5. GROUP BY and HAVING stay, after the new condition.
    const struct {
        const char *sql, *out;
    } cases[] = {
        {"SELECT * FROM T", "SELECT * FROM T WHERE (K=1) "},
        {"SELECT * FROM T WHERE A=2 OR B=3", "SELECT * FROM T WHERE (A=2 OR B=3) AND (K=1) "},
        {"SELECT * FROM T WHERE A=2 ORDER BY A LIMIT 10", "SELECT * FROM T WHERE (A=2) AND (K=1) "},
        {"SELECT A FROM T WHERE A>0 GROUP BY A HAVING COUNT(*)>1",
         "SELECT A FROM T WHERE (A>0) AND (K=1)  GROUP BY A HAVING COUNT(*)>1"},
        {"SELECT A FROM T GROUP BY A", "SELECT A FROM T WHERE (K=1)  GROUP BY A"},
    };
    for (const auto& c : cases) EXPECT_EQ(narrowedSelect(c.sql, "K=1"), c.out) << c.sql;
}

TEST(SqlText, RecordLimitAndStructureOnly) {
    EXPECT_EQ(addRecordLimit("SELECT * FROM T", 50), "SELECT * FROM T \r\n LIMIT 50");
    // A limit the statement already has wins over the one passed, and 0 adds none.
    EXPECT_EQ(addRecordLimit("SELECT * FROM T LIMIT 5", 50), "SELECT * FROM T LIMIT 5");
    EXPECT_EQ(addRecordLimit("SELECT * FROM T", 0), "SELECT * FROM T");
    // LIMIT 0 returns the columns without rows. It replaces an outer limit in any of the three
    // spellings, while the one inside the subquery stays, as it belongs to the inner SELECT.
    const struct {
        const char *sql, *out;
    } cases[] = {
        {"SELECT * FROM T", "SELECT * FROM T LIMIT 0"},
        {"SELECT * FROM T WHERE A=1", "SELECT * FROM T WHERE A=1 LIMIT 0"},
        {"SELECT * FROM T WHERE A=1 ORDER BY A", "SELECT * FROM T WHERE A=1 ORDER BY A LIMIT 0"},
        {"SELECT * FROM T LIMIT 20", "SELECT * FROM T LIMIT 0"},
        {"SELECT * FROM T limit 5, 20 ", "SELECT * FROM T LIMIT 0"},
        {"SELECT * FROM T LIMIT 20 OFFSET 5", "SELECT * FROM T LIMIT 0"},
        {"SELECT * FROM (SELECT * FROM T LIMIT 3) x", "SELECT * FROM (SELECT * FROM T LIMIT 3) x LIMIT 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(structureOnly(c.sql), c.out) << c.sql;
}

TEST(SqlText, RenamesTouchWholeIdentifiersOutsideLiterals) {
    // CLIENTES_ID and CLIENTES2 are longer identifiers, so they stay. Names in backticks are
    // renamed inside them, those in double quotes are not, and a doubled '' does not end a
    // literal.
    const struct {
        const char *sql, *from, *to, *out;
    } cases[] = {
        {"SELECT * FROM CLIENTES WHERE X='CLIENTES'", "CLIENTES", "zx_cli",
         "SELECT * FROM zx_cli WHERE X='CLIENTES'"},
        {"SELECT CLIENTES_ID FROM CLIENTES2, CLIENTES", "CLIENTES", "c", "SELECT CLIENTES_ID FROM CLIENTES2, c"},
        {"SELECT `CLIENTES`.A FROM CLIENTES", "clientes", "c", "SELECT `c`.A FROM c"},
        {"SELECT 'it''s CLIENTES' FROM \"CLIENTES\" x", "CLIENTES", "c", "SELECT 'it''s CLIENTES' FROM \"CLIENTES\" x"},
    };
    for (const auto& c : cases) EXPECT_EQ(replaceIdentifier(c.sql, c.from, c.to, true), c.out) << c.sql;
    // The last argument set to false makes case count, so the lower-case name does not match.
    EXPECT_EQ(replaceIdentifier("SELECT * FROM clientes", "CLIENTES", "x", false), "SELECT * FROM clientes");
}

TEST(SqlText, FieldAliasesAndLowerTables) {
    // Each pair holds the real field first and the name used in statements second.
    const std::vector<std::pair<std::string, std::string>> aliases{{"CL_NOM", "CLI_NOMBRE"}, {"CL_COD", "CLI_CODIGO"}};
    // In the select list the real field gets an AS, so the result column keeps the name the caller
    // asked for; in WHERE it is replaced alone.
    EXPECT_EQ(applyFieldAliases("SELECT CLI_NOMBRE, CLI_NOMBRE2 FROM CLI WHERE CLI_CODIGO='CLI_NOMBRE'", aliases),
              "SELECT CL_NOM AS CLI_NOMBRE, CLI_NOMBRE2 FROM CLI WHERE CL_COD='CLI_NOMBRE'");
    // A statement that already uses the real name CL_NOM is left as it is, CLI_NOMBRE included.
    EXPECT_EQ(applyFieldAliases("SELECT CL_NOM, CLI_NOMBRE FROM CLI", aliases), "SELECT CL_NOM, CLI_NOMBRE FROM CLI");
    // The names are given in lower case and found in upper case, also as a qualifier before a dot.
    EXPECT_EQ(lowerTableNames("SELECT ZXEMP.A FROM ZXEMP, ZXEMPRESA WHERE B='ZXEMP'", {"zxemp"}),
              "SELECT zxemp.A FROM zxemp, ZXEMPRESA WHERE B='ZXEMP'");
}

}  // namespace
}  // namespace zx::table
