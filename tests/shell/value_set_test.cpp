// Value sets against the schema's configuration database on the test
// server: typed round trips, what a save sends, the modes, deleting and
// moving a group.
#include <gtest/gtest.h>

#include "support/config_database_vm.h"

#include "shell/shell_classes.h"
#include "shell/value_set.h"
#include "xbase/date.h"

namespace zx::shell {
namespace {

using xbase::Value;

// Exercises the DATASET class from both ends: sets are driven by messages through the VM, while
// rows are seeded and checked with plain SQL on a separate admin connection. GoogleTest builds a
// new fixture per test, so the VM and its databases are made again before SetUp runs. SetUp needs
// the connection first, then registers the shell classes, without which DATASET could not be
// called. Tests that check persistence save through one set and read back through a second one or
// through SQL, so the answer comes from the table and not from the first object's memory.
class ValueSets : public ::testing::Test {
protected:
    test_support::ConfigDatabaseVm rt;
    std::string table;

    void SetUp() override {
        // A failed connect is only recorded in the flag; this fatal assertion makes GoogleTest
        // skip the test body.
        ASSERT_TRUE(rt.connected);
        registerShellClasses(rt.vm.registry());
        table = "`" + rt.dbs.config().name() + "`.ZXDATASET";
    }

    Value dataSet(std::string_view group, std::string_view mode = "ALL") {
        return rt.vm.call("DATASET", {Value(group), Value(mode)});
    }
    Value send(const Value& set, std::string_view message, std::initializer_list<Value> args = {}) {
        return rt.vm.send(set, message, args);
    }
    // The texts go into the statement unescaped, so callers must pass values without quotes or
    // backslashes. DAT_LEN is the byte count of the value.
    void row(std::string_view group, std::string_view mode, std::string_view name, std::string_view value,
             std::string_view type = "C") {
        rt.sql("INSERT INTO " + table + " (DAT_GROUP,DAT_MODE,DAT_NAME,DAT_VALUE,DAT_TYPE,DAT_LEN) VALUES ('" +
               std::string(group) + "','" + std::string(mode) + "','" + std::string(name) + "','" + std::string(value) +
               "','" + std::string(type) + "'," + std::to_string(value.size()) + ")");
    }
    // The fixed order makes the joined text comparable, as in "07:C=3,PC-PRUEBA:A=1". With no
    // matching row GROUP_CONCAT gives NULL, which the helper returns as "", so "" means that
    // nothing matched.
    std::string rows(std::string_view where) {
        return rt.value("SELECT GROUP_CONCAT(CONCAT(DAT_MODE,':',DAT_NAME,'=',DAT_VALUE) ORDER BY DAT_MODE,DAT_NAME) FROM " +
                        table + " WHERE " + std::string(where));
    }
};

TEST_F(ValueSets, EachTypeComesBackAsItWasSet) {
    const std::string text = "O'Brien \\ 50% \"ya\"  ";  // a quote, a backslash and blanks at the end
    const Value date = Value::date(xbase::julianFromYmd(2026, 12, 17));
    {
        const Value set = dataSet("PRUEBA");
        send(set, "Set", {Value("cTexto"), Value(text)});
        // The fraction .5625 is 9/16, exact in binary, so the value read back can be compared with
        // plain equality.
        send(set, "Set", {Value("nImporte"), Value(-1234.5625)});
        send(set, "Set", {Value("nEntero"), Value::integer(42)});
        send(set, "Set", {Value("dFecha"), date});
        send(set, "Set", {Value("lActivo"), Value(true)});
        send(set, "Set", {Value("lOtro"), Value(false)});
        EXPECT_TRUE(send(set, "Save").logical());
    }
    // The column reads back without the two trailing blanks, yet Get below must return them: they
    // are restored from DAT_LEN.
    EXPECT_EQ(rt.value("SELECT DAT_VALUE FROM " + table + " WHERE DAT_NAME = 'CTEXTO'"), "O'Brien \\ 50% \"ya\"");
    EXPECT_EQ(rt.value("SELECT CONCAT(DAT_TYPE, DAT_LEN) FROM " + table + " WHERE DAT_NAME = 'LACTIVO'"), "L1");

    const Value set = dataSet("PRUEBA");
    EXPECT_EQ(send(set, "Get", {Value("cTexto")}).text(), text);
    EXPECT_EQ(send(set, "Get", {Value("nImporte")}).num(), -1234.5625);
    EXPECT_EQ(send(set, "Get", {Value("nEntero")}).num(), 42);
    EXPECT_EQ(send(set, "Get", {Value("dFecha")}).julian(), date.julian());
    EXPECT_TRUE(send(set, "Get", {Value("lActivo")}).logical());
    const Value other = send(set, "Get", {Value("lOtro")});
    // The type is checked first, so that the false below is known to be a stored logical.
    ASSERT_TRUE(other.isLogical());
    EXPECT_FALSE(other.logical());
    // Members by name as scripts read them.
    EXPECT_EQ(send(set, "CTEXTO").text(), text);
    EXPECT_EQ(send(set, "ClassName").text(), "DATASET");
}

TEST_F(ValueSets, TextsStoredInTheOldEscapedFormComeBackPlain) {
    struct StoredCase {
        const char* name;
        const char* stored;    // the column's bytes as the row holds them
        const char* expected;  // the value the set gives back
    };
    // Unescaping shortens the text and blanks fill it up to DAT_LEN: O\'Brien is 8 bytes stored
    // and 7 plain, so one blank follows; CDOBLE drops three backslashes and gains three blanks. In
    // CSALTO the escaped quote also makes \n a line break, whereas CRUTA has none and keeps its
    // backslashes.
    const StoredCase cases[] = {
        {"CCOMILLA", R"(O\'Brien)", "O'Brien "},  // padded to the escaped length
        {"CDOBLE", R"(dijo \"si\" \\ fin)", "dijo \"si\" \\ fin   "},
        {"CRUTA", R"(C:\TEMP\ZX)", R"(C:\TEMP\ZX)"},  // no escaped quote: a path stays
        {"CSALTO", R"(uno\'\ndos)", "uno'\ndos  "},
    };
    for (const auto& c : cases) {
        const std::string stored = c.stored;
        std::string literal;
        for (char ch : stored) {
            // Backslashes and quotes are escaped once more so that the server's parser leaves the
            // stored bytes intact: O\'Brien is sent as O\\\'Brien.
            if (ch == '\\' || ch == '\'') literal += '\\';
            literal += ch;
        }
        // The length is that of the stored bytes, 8 for O\'Brien, not of the longer literal.
        rt.sql("INSERT INTO " + table + " (DAT_GROUP,DAT_MODE,DAT_NAME,DAT_VALUE,DAT_TYPE,DAT_LEN) VALUES ('ANTIGUO','ALL','" +
               std::string(c.name) + "','" + literal + "','C'," + std::to_string(stored.size()) + ")");
    }
    const Value set = dataSet("ANTIGUO");
    for (const auto& c : cases) EXPECT_EQ(send(set, "Get", {Value(c.name)}).text(), c.expected) << c.name;
}

TEST_F(ValueSets, ASaveWritesOnlyWhatIsNewOrChanged) {
    row("PRUEBA", "ALL", "CESTADO", "S");
    const Value set = dataSet("PRUEBA");
    // Counting starts after the set is built, so statements sent before this are left out. The SQL
    // helpers of the fixture use the admin connection and are not counted either.
    auto& counter = rt.countStatements();

    send(set, "Set", {Value("cEstado"), Value("S")});
    send(set, "Save");
    EXPECT_EQ(counter.count("UPDATE"), 0u);
    EXPECT_EQ(counter.count("INSERT"), 0u);

    send(set, "Set", {Value("cEstado"), Value("N")});
    send(set, "Save");
    // The count runs from the start of counting, so 1 also confirms that the first save added
    // none.
    EXPECT_EQ(counter.count("UPDATE"), 1u);
    EXPECT_EQ(rows("DAT_GROUP = 'PRUEBA'"), "ALL:CESTADO=N");

    // Written once, the value is what the table holds: no second write.
    counter.statements.clear();
    send(set, "Save");
    EXPECT_TRUE(counter.statements.empty());

    // A default for a name the table lacks is answered and appended.
    EXPECT_EQ(send(set, "Get", {Value("nCopias"), Value::integer(3)}).num(), 3);
    send(set, "Save");
    EXPECT_EQ(counter.count("INSERT"), 1u);
    EXPECT_EQ(rows("DAT_GROUP = 'PRUEBA'"), "ALL:CESTADO=N,ALL:NCOPIAS=3");
}

TEST_F(ValueSets, ModesSelectTheirRows) {
    row("VISTA", "ALL", "CVALOR", "todos");
    row("VISTA", "07", "CVALOR", "usuario 07");
    row("VISTA", "00", "CVALOR", "usuario 00");
    row("VISTA", "PC-PRUEBA", "CVALOR", "este equipo");
    row("VISTA", "OTRO-PC", "CVALOR", "otro equipo");
    // The user starts as "00"; the row for "00" would show up if USER mode ignored this change.
    kit::ZxSettings(rt.vm).set("cUsuario", Value("07"));

    struct Mode {
        const char* mode;
        const char* value;
    };
    for (const Mode& m : {Mode{"", "todos"}, Mode{"ALL", "todos"}, Mode{"USER", "usuario 07"}, Mode{"PC", "este equipo"},
                          Mode{"OTRO-PC", "otro equipo"}}) {
        const Value set = dataSet("VISTA", m.mode);
        EXPECT_EQ(std::string(send(set, "Get", {Value("cValor")}).text()), m.value) << "mode '" << m.mode << "'";
    }
}

TEST_F(ValueSets, DelGroupRemovesEveryModeOfTheGroupOnly) {
    row("BORRAR", "ALL", "A", "1");
    row("BORRAR", "PC-PRUEBA", "B", "2");
    row("QUEDA", "ALL", "A", "3");
    const Value set = dataSet("BORRAR");
    // The set was opened in mode ALL, but the deletion goes by group and also takes the PC-PRUEBA
    // row.
    send(set, "DelGroup");
    EXPECT_EQ(rows("DAT_GROUP = 'BORRAR'"), "");
    EXPECT_EQ(rows("DAT_GROUP = 'QUEDA'"), "ALL:A=3");
    // A deleted set is not written back when it ends.
    send(set, "End");
    EXPECT_EQ(rows("DAT_GROUP = 'BORRAR'"), "");
}

TEST_F(ValueSets, MoveModeTakesTheRowsToTheComputer) {
    row("MOVER", "ALL", "A", "1");
    row("MOVER", "ALL", "B", "2");
    row("MOVER", "07", "C", "3");
    const Value set = dataSet("MOVER");
    // "PC" is resolved to the computer's name from the settings. Only rows of the set's current
    // mode, ALL, move; the one under 07 stays.
    send(set, "MoveMode", {Value("PC")});
    EXPECT_EQ(send(set, "_cMode").text(), "PC-PRUEBA");
    EXPECT_EQ(rows("DAT_GROUP = 'MOVER'"), "07:C=3,PC-PRUEBA:A=1,PC-PRUEBA:B=2");
    // A new set opened in PC mode finds the value, so the move reached the table.
    EXPECT_EQ(std::string(send(dataSet("MOVER", "PC"), "Get", {Value("B")}).text()), "2");
}

TEST_F(ValueSets, AnUndeclaredNameIsAnErrorButIsDefOnlySaysNo) {
    const Value set = dataSet("NADA");
    EXPECT_FALSE(send(set, "IsDef", {Value("cFalta")}).logical());
    EXPECT_TRUE(rt.boxTexts().empty());
    EXPECT_ANY_THROW(send(set, "CFALTA"));
    // Fatal, because front() below needs an element. Boxes accumulate, so one box here and none
    // after IsDef ties it to the failed read.
    ASSERT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_NE(rt.boxTexts().front().find("Variable CFALTA no Existe, Class TdataSet"), std::string::npos)
        << rt.boxTexts().front();
    // An assignment declares the name.
    send(set, "_cFalta", {Value("ya")});
    EXPECT_TRUE(send(set, "IsDef", {Value("cFalta")}).logical());
}

TEST_F(ValueSets, ATableNameThatIsNoPlainNameReadsNothing) {
    // The fourth argument is the table name. This one is refused with a box, leaving the set
    // empty.
    const Value set = rt.vm.call("DATASET", {Value("X"), Value("ALL"), Value(), Value("ZXDATASET; DROP TABLE ZXUSUARIOS")});
    EXPECT_EQ(send(set, "aVars").array().size(), 0u);
    EXPECT_EQ(rt.boxTexts().size(), 1u);
    // The query would throw if the table were gone, so an answer of "0" shows that it still
    // exists.
    EXPECT_EQ(rt.value("SELECT COUNT(*) FROM `" + rt.dbs.config().name() + "`.ZXUSUARIOS"), "0");
}

}  // namespace
}  // namespace zx::shell
