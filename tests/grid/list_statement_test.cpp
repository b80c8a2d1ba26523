// The list window's statement made from its parts, exactly as sent.
#include <gtest/gtest.h>

#include "grid/list_statement.h"

namespace zx::grid {
namespace {

// Takes the text by value, so the statement itself keeps its marker; only the copy gets a "|" that
// a literal can hold. Input that already contains a "|" could not be told from a marker, so the
// cases avoid it.
std::string shown(std::string s) {
    for (char& c : s)
        if (c == kEndOfCondition) c = '|';
    return s;
}

// Both results are compared to the last blank: the marked statement, and the condition alone as it
// stood between table and marker. A change in the blanks left by empty parts fails here even where
// the SQL would mean the same.
TEST(ListStatement, AssembledExactly) {
    struct Case {
        const char* what;
        ListStatementParts parts;
        const char* marked;  // "|" for the end-of-condition marker
        const char* condition;
    };
    const auto base = [] {
        ListStatementParts p;
        p.table = "zxcli";
        return p;
    };
    std::vector<Case> cases;
    // The table name goes in as "zxcli" and comes out in upper case, an empty select list becomes
    // *, and the marker is there even without a condition. The blanks after it remain from the
    // empty parts that follow.
    cases.push_back({"plain", base(), "SELECT * FROM ZXCLI  |    ", ""});
    {
        Case c{"definition and caller", base(), "", ""};
        // Neither part brings a WHERE: the assembly adds one and puts the definition's condition
        // before the caller's, joined by AND.
        c.parts.definitionWhere = "CLI_ACTIVO=1";
        c.parts.callerWhere = "CLI_SALDO>0";
        c.marked = "SELECT * FROM ZXCLI   WHERE CLI_ACTIVO=1 AND CLI_SALDO>0 |    ";
        c.condition = " WHERE CLI_ACTIVO=1 AND CLI_SALDO>0 ";
        cases.push_back(c);
    }
    {
        Case c{"caller with a JOIN first", base(), "", ""};
        c.parts.definitionWhere = "CLI_ACTIVO=1";
        // Text that opens with a JOIN has to stay directly behind the table and brings its own
        // WHERE. The order is therefore turned round: the caller's text first, then the
        // definition's condition after AND, with no blank before the marker.
        c.parts.callerWhere = "INNER JOIN ZXVEN ON VEN_CODIGO=CLI_VENDED WHERE VEN_ZONA='N'";
        c.marked = "SELECT * FROM ZXCLI  INNER JOIN ZXVEN ON VEN_CODIGO=CLI_VENDED WHERE VEN_ZONA='N' AND "
                   "CLI_ACTIVO=1|    ";
        c.condition = "INNER JOIN ZXVEN ON VEN_CODIGO=CLI_VENDED WHERE VEN_ZONA='N' AND CLI_ACTIVO=1";
        cases.push_back(c);
    }
    {
        Case c{"INIGET and scope", base(), "", ""};
        c.parts.definitionWhere = "CLI_ACTIVO=1";
        // Three sources under one WHERE, in a fixed order: definition, INIGET, scope.
        c.parts.iniGet = "CLI_ZONA='N'";
        c.parts.scope = "CLI_VENDED='07'";
        c.marked = "SELECT * FROM ZXCLI   WHERE CLI_ACTIVO=1 AND CLI_ZONA='N' AND CLI_VENDED='07' |    ";
        c.condition = " WHERE CLI_ACTIVO=1 AND CLI_ZONA='N' AND CLI_VENDED='07' ";
        cases.push_back(c);
    }
    {
        Case c{"joins, an empty SUB03 removed, SUB01 put in", base(), "", ""};
        // subs[0] fills &SUB01, in parentheses and with LIMIT 1 added. subs[2] is empty, so &SUB03
        // disappears and its X is left standing alone. The join comes from inner[0], not from a
        // condition, so the expected condition stays empty.
        c.parts.select = "CLI_CODIGO, &SUB01 AS ULTIMA, &SUB03 X";
        c.parts.inner[0] = "INNER JOIN ZXVEN ON VEN_CODIGO=CLI_VENDED";
        c.parts.subs[0] = "SELECT FAC_FECHA FROM ZXFAC WHERE FAC_CLIENT=CLI_CODIGO";
        c.marked = "SELECT CLI_CODIGO, \r\n(SELECT FAC_FECHA FROM ZXFAC WHERE FAC_CLIENT=CLI_CODIGO LIMIT 1)  AS "
                   "ULTIMA,  X FROM ZXCLI  INNER JOIN ZXVEN ON VEN_CODIGO=CLI_VENDED      |    ";
        cases.push_back(c);
    }
    {
        Case c{"GROUP BY, HAVING, ORDER BY", base(), "", ""};
        c.parts.select = "CLI_ZONA, COUNT(*) N";
        // groupBy and orderBy are given without their keywords, having with its own. The marker
        // comes before GROUP BY, where a WHERE would end.
        c.parts.groupBy = "CLI_ZONA";
        c.parts.having = "HAVING COUNT(*) > 1";
        c.parts.orderBy = "CLI_ZONA";
        c.marked = "SELECT CLI_ZONA, COUNT(*) N FROM ZXCLI  |  GROUP BY  CLI_ZONA  HAVING COUNT(*) > 1  ORDER BY "
                   "CLI_ZONA ";
        cases.push_back(c);
    }
    {
        Case c{"the logical filter under one WHERE", base(), "", ""};
        // AND binds tighter than OR. Without the parentheses, CLI_ACTIVO=1 AND CLI_SALDO>0 OR
        // CLI_VIP=1 would also list inactive clients with CLI_VIP=1. The filter's own WHERE is
        // dropped, and the condition reports the definition's part without the filter.
        c.parts.definitionWhere = "CLI_SALDO>0 OR CLI_VIP=1";
        c.parts.whereLog = "WHERE CLI_ACTIVO=1";
        c.marked = "SELECT * FROM ZXCLI   WHERE (CLI_ACTIVO=1) AND (CLI_SALDO>0 OR CLI_VIP=1) |    ";
        c.condition = " WHERE CLI_SALDO>0 OR CLI_VIP=1 ";
        cases.push_back(c);
    }
    {
        Case c{"the logical filter alone", base(), "", ""};
        // With nothing to combine there are no parentheses, and the filter works without a leading
        // WHERE too.
        c.parts.whereLog = "CLI_ACTIVO=1";
        c.marked = "SELECT * FROM ZXCLI   WHERE CLI_ACTIVO=1 |    ";
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ListStatement s = assembleListStatement(c.parts);
        EXPECT_EQ(shown(s.marked), c.marked);
        EXPECT_EQ(s.condition, c.condition);
    }
}

TEST(ListStatement, FinishedWithoutMarkerAndWithTheInitialFilter) {
    // The std::string matters: adding a character to a bare literal would move a pointer instead
    // of appending.
    const std::string marked = std::string("SELECT * FROM ZXCLI  WHERE A=1 ") + kEndOfCondition + " ";
    // Taking the marker out leaves the blank before it and the blank after it, hence two at the
    // end.
    EXPECT_EQ(finishListStatement(marked, "").sql, "SELECT * FROM ZXCLI  WHERE A=1  ");
    EXPECT_EQ(finishListStatement(marked, ".T.").sql, "SELECT * FROM ZXCLI  WHERE A=1   LIMIT 1");
    EXPECT_EQ(finishListStatement(marked, ".F.").sql, "SELECT * FROM ZXCLI  WHERE A=1  ");
    // The filter result keeps the statement with its marker, even when the SQL gets a LIMIT.
    EXPECT_EQ(finishListStatement(marked, ".T.").filter, marked);
}

TEST(ListStatement, ReorderedStatementTakesTheNewOrderAtTheTopLevel) {
    struct Case {
        const char* what;
        const char* sql;
        const char* reordered;
    };
    const Case cases[] = {
        {"its own order gives way", "SELECT A, B FROM T  WHERE A=1  ORDER BY A ",
         "SELECT A, B FROM T  WHERE A=1  ORDER BY B DESC, A "},
        {"no order: at the end", "SELECT * FROM T ", "SELECT * FROM T  ORDER BY B DESC, A "},
        {"before the limit", "SELECT * FROM T  ORDER BY A  LIMIT 1", "SELECT * FROM T  ORDER BY B DESC, A  LIMIT 1"},
        {"no order, a limit", "SELECT * FROM T LIMIT 1", "SELECT * FROM T ORDER BY B DESC, A  LIMIT 1"},
        {"an order inside a sub-query stays",
         "SELECT A, (SELECT X FROM U ORDER BY X LIMIT 1) B FROM T ",
         "SELECT A, (SELECT X FROM U ORDER BY X LIMIT 1) B FROM T  ORDER BY B DESC, A "},
        {"words inside a text stay", "SELECT * FROM T WHERE N=' ORDER BY Z' ORDER BY A",
         "SELECT * FROM T WHERE N=' ORDER BY Z' ORDER BY B DESC, A "},
        {"lower case", "select * from t order by a", "select * from t ORDER BY B DESC, A "},
    };
    // The order passed in is the same for all cases. Keywords are found in any case, while the
    // text around them is kept as written, blanks included.
    for (const Case& c : cases) EXPECT_EQ(reorderedStatement(c.sql, "B DESC, A"), c.reordered) << c.what;
}

TEST(ListStatement, NamesFromDefinitionsAreChecked) {
    for (const char* good : {"ZXCLI", "empresa.ZXCLI", "CLI_CODIGO"}) EXPECT_TRUE(isSqlName(good)) << good;
    // One dot with a name on both sides is the limit: a lone dot at either end, a second dot,
    // blanks, quotes and semicolons are refused.
    for (const char* bad : {"", "ZXCLI;DROP", "A B", ".X", "X.", "a.b.c", "`x`"}) EXPECT_FALSE(isSqlName(bad)) << bad;
    EXPECT_TRUE(isNameList("CLI_ZONA DESC, CLI_CODIGO"));
    EXPECT_TRUE(isNameList("A+B"));
    EXPECT_FALSE(isNameList("A; DELETE FROM X"));
    // DESC is accepted after a name, but a further clause is not, as it would change the statement
    // beyond its order.
    EXPECT_FALSE(isNameList("A DESC LIMIT 1"));
    EXPECT_FALSE(isNameList(""));
}

}  // namespace
}  // namespace zx::grid
