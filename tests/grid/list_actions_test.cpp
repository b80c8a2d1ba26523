// The list window's buttons with the user's rights, deletion on the
// fixture's server, the lookup protocol, totals and printing.
#include "list_fixture.h"

#include <QWidget>

#include "xbase/reflection.h"
#include "xbase/registry.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

// Seven buttons cover the types that the rights bear on, plus one OTHER whose WHEN is false
// whatever the rights. The NEW action counts its runs with += because a ":=" inside a value would
// end that value.
const char* kBotones =
    "TITLE:=Clientes\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO\n"
    "ORDER BY:=CLI_CODIGO\n"
    "BTN01_BMP:=XNEW.BMP\nBTN01_TYPE:=NEW\nBTN01_ACTION:=(nNuevo += 1, .T.)\n"
    "BTN02_BMP:=XVIEW.BMP\nBTN02_TYPE:=VIEW\nBTN02_ACTION:=nOption\nBTN02_OPTION:=7\n"
    "BTN03_BMP:=XOPEN.BMP\nBTN03_TYPE:=OPEN\n"
    "BTN04_BMP:=XDEL.BMP\nBTN04_TYPE:=DELETE\n"
    "BTN05_BMP:=XPRINT.BMP\nBTN05_TYPE:=PRINT\n"
    "BTN06_BMP:=XFIND.BMP\nBTN06_TYPE:=FIND\nBTN06_TOOLTIP:=Buscar registro\n"
    "BTN07_BMP:=XSALIR.BMP\nBTN07_TYPE:=OTHER\nBTN07_WHEN:=.F.\n";

// The tests change the user's rights, work the list through its own methods, and then check three
// sides: the rows on the server, the programs hooked on the way and the message boxes shown.
class ActionsTest : public ListTest {
protected:
    // The base set-up comes first, as it provides the work folder and the machine used here. TEMP
    // is made because Delete leaves its SQL text there, and nNuevo must be public so that an
    // action run from the list can change it.
    void SetUp() override {
        ListTest::SetUp();
        writeFile(work.path() / "FORMS" / "BOTONES.LBX", kBotones);
        std::filesystem::create_directories(work.path() / "TEMP");
        vm.memvars().declarePublic(*vm.symbol("NNUEVO"), Value::integer(0));
    }
    // aMapaTab row of ZXCLI: include, consult, modify, delete, print, audit, query, menu.
    void rights(std::initializer_list<bool> flags) {
        // One row is the table name followed by the flags, so the first flag is element 2 of the
        // row. The whole map is replaced, which leaves ZXCLI as its one table.
        Value row = Value::newArray(0);
        row.array().push(Value("ZXCLI"));
        for (bool f : flags) row.array().push(Value(f));
        Value map = Value::newArray(0);
        map.array().push(row);
        set("aMapaTab", map);
    }
    // A list that fails to open marks the test as failed but is still returned, so the lines after
    // it run on.
    Value open(std::string_view file = "BOTONES") {
        const Value lbx = vm.call("ZXLBX", {Value(std::string(file))});
        EXPECT_TRUE(member(lbx, "lSqlOk").logical());
        return lbx;
    }
    // With .F. as the third argument RunAction answers the button's condition and does not run the
    // action. ButtonsTakeTheRightOfTheirType proves it: after many such calls on button 1, the
    // first real run brings nNuevo to 1.
    std::string when(const Value& lbx, int n) {
        return show(send(lbx, "RunAction", {Value::integer(n), Value(), Value(false)}));
    }
    // Counts over a connection of its own, so the answer is what the server holds and not what the
    // list's cursor has in memory.
    std::int64_t serverCount(std::string_view table) {
        auto raw = db.connect();
        return std::stoll(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM " + std::string(table)));
    }
    // Each recorded call is the program name and its arguments joined by "|". A prefix may stop
    // early: "AUDITORIA|DELI" matches a deletion audit of any table and key.
    bool hooked(std::string_view prefix) {
        for (const std::string& h : hooks)
            if (h.starts_with(prefix)) return true;
        return false;
    }
};

TEST_F(ActionsTest, ButtonsTakeTheRightOfTheirType) {
    struct Case {
        std::initializer_list<bool> flags;
        const char* whens;  // buttons 1 to 7
    };
    // Each letter is one button in file order. In the third row include, consult, modify and
    // delete are off, so NEW, VIEW, OPEN and DELETE give F while PRINT and FIND stay T. Button 7
    // is F throughout because of its WHEN. The last three flags stay true, so these cases say
    // nothing about them.
    const Case cases[] = {
        {{true, true, true, true, true, true, true, true}, "TTTTTTF"},
        // consult without print: no view, no print
        {{true, true, true, true, false, true, true, true}, "TFTTFTF"},
        // print without consult: no view
        {{false, false, false, false, true, true, true, true}, "FFFFTTF"},
    };
    for (const Case& c : cases) {
        rights(c.flags);
        const Value lbx = open();
        std::string got;
        // Anything but a logical true counts as F, a Nil answer included.
        for (int n = 1; n <= 7; ++n) got += when(lbx, n) == "L:.T." ? "T" : "F";
        EXPECT_EQ(got, c.whens);
        send(lbx, "End");
    }
    rights({true, true, true, true, true, true, true, true});
    const Value lbx = open();
    const Value btns = member(lbx, "aBtns");
    ASSERT_EQ(btns.array().size(), 7u);
    // Element 9 holds a text that goes with the button's type: PRINT has no tooltip in the file
    // and still gets one, and FIND reads "Buscar" although its BTN06_TOOLTIP is "Buscar registro".
    EXPECT_EQ(show(btns.array().at(5).array().at(9)), "C:Imprimir");
    EXPECT_EQ(show(btns.array().at(6).array().at(9)), "C:Buscar");
    // The action sees the option; button 2 audits a consult of the row's key.
    EXPECT_EQ(show(send(lbx, "RunAction", {Value::integer(2), Value::integer(7), Value(true)})), "N:7");
    EXPECT_TRUE(hooked("AUDITORIA|DCON|ZXCLI|0001"));
    // The action changes the caller's public variable.
    EXPECT_EQ(show(send(lbx, "RunAction", {Value::integer(1), Value(), Value(true)})), "L:.T.");
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:1");
    // GENBLQACTION takes the same arguments as RunAction after the list, but returns a block. The
    // action runs when the block is evaluated, which makes this the second run and nNuevo 2.
    EXPECT_EQ(show(vm.eval(vm.call("GENBLQACTION", {lbx, Value::integer(1), Value(), Value(true)}), {})), "L:.T.");
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:2");
    // A stored report of the table is looked for; there is none.
    prompts->clear();
    EXPECT_EQ(show(send(lbx, "Reporte")), "L:.F.");
    ASSERT_FALSE(boxes().empty());
    EXPECT_NE(boxes()[0].find("No Existe Reporte para ZXCLI"), std::string::npos);
}

TEST_F(ActionsTest, DeleteRemovesTheRowByItsKeyAndAudits) {
    rights({true, true, true, true, true, true, true, true});
    const Value lbx = open();
    auto* h = table::cursorHandleOf(member(lbx, "oCursor"));
    // The list is ordered by code, so row 2 is 0002. After the deletion the cursor still stands at
    // position 2, now held by the row that followed.
    h->cursor.goTo(2);
    EXPECT_EQ(show(send(lbx, "Delete", {Value(), Value(false)})), "L:.T.");
    EXPECT_EQ(serverCount("ZXCLI"), 4);
    EXPECT_EQ(h->cursor.recCount(), 4);
    EXPECT_EQ(h->cursor.recno(), 2);
    // Delete writes its statement to this file. The key value and the limit of one row are both
    // checked, since together they keep the statement from touching other rows.
    const std::string sql = zx::test_support::slurp(work.path() / "TEMP" / "ZXCLI_DELETE.SQL");
    EXPECT_NE(sql.find("'0002'"), std::string::npos) << sql;
    EXPECT_NE(sql.find("LIMIT 1"), std::string::npos) << sql;
    EXPECT_TRUE(hooked("AUDITORIA|DELI|ZXCLI|0002"));
    EXPECT_TRUE(hooked("LBXPOSTDELETE"));

    // Missing key fields: nothing deleted.
    prompts->clear();
    // The fifth argument names the key fields. CLI_NADA is not a field of the table, so no
    // condition can be built from it and the count stays at 4.
    EXPECT_EQ(show(send(lbx, "Delete", {Value(), Value(false), Value(), Value(), Value("CLI_NADA")})), "L:.F.");
    EXPECT_EQ(serverCount("ZXCLI"), 4);
}

TEST_F(ActionsTest, DeletingTheLastRowOffersNew) {
    rights({true, true, true, true, true, true, true, true});
    auto raw = db.connect();
    // This must happen before the list opens, so that the list reads 0003 as its one row and the
    // deletion empties it.
    zx::test::execSql(raw.get(), "DELETE FROM ZXCLI WHERE CLI_CODIGO<>'0003'");
    const Value lbx = open();
    // The count is taken after opening and compared by difference, so only a run of the NEW action
    // caused by Delete is measured.
    const std::int64_t before = vm.evalMacro("nNuevo").int64();
    EXPECT_EQ(show(send(lbx, "Delete", {Value(), Value(false)})), "L:.T.");
    EXPECT_EQ(serverCount("ZXCLI"), 0);
    EXPECT_EQ(table::cursorHandleOf(member(lbx, "oCursor"))->cursor.recno(), 0);
    EXPECT_TRUE(member(lbx, "lButtonsOff").logical());
    const Value btns = member(lbx, "aBtns");
    // Element 8 is the button's control. The loop stops at 6 because button 7, an OTHER with a
    // false condition and no disabled bitmap, gets no control to ask.
    for (std::size_t n = 1; n <= 6; ++n)
        EXPECT_FALSE(kit::Window::of(btns.array().at(n).array().at(8))->widget()->isEnabled()) << n;
    EXPECT_EQ(vm.evalMacro("nNuevo").int64(), before + 1);
}

TEST_F(ActionsTest, AFailedDeleteShowsTheServerAndAuditsNothing) {
    rights({true, true, true, true, true, true, true, true});
    auto raw = db.connect();
    // SQLSTATE 45000 is the state for errors raised by the user's own SQL. Raised before the
    // delete, it makes the server refuse each row and hand back this message text, which must
    // reach the user in a box.
    zx::test::execSql(raw.get(), "CREATE TRIGGER ZXCLI_NODEL BEFORE DELETE ON ZXCLI FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='fila protegida'");
    const Value lbx = open();
    prompts->clear();
    EXPECT_EQ(show(send(lbx, "Delete", {Value(), Value(false)})), "L:.F.");
    EXPECT_EQ(serverCount("ZXCLI"), 5);
    // The audit must follow a deletion that succeeded; a refused one may leave no trace of a row
    // removed.
    EXPECT_FALSE(hooked("AUDITORIA|DELI"));
    bool shown = false;
    for (const std::string& b : boxes()) shown = shown || b.find("fila protegida") != std::string::npos;
    EXPECT_TRUE(shown);
}

// A row that another table still refers to through a link without the
// delete cascade stays, and DELETEMSG hears which table refers to it; a
// row nothing refers to goes, also under the MySQL row limit.
TEST_F(ActionsTest, ALinkedRowWithoutCascadeIsNotDeleted) {
    rights({true, true, true, true, true, true, true, true});
    set("cTypeBD", Value("MYSQL"));
    auto raw = db.connect();
    zx::test::execSql(raw.get(), "CREATE TABLE ZXLINK (LNK_TABLES CHAR(40), LNK_FIELDS CHAR(100), LNK_TABLED CHAR(40), "
                                 "LNK_FIELDD CHAR(100), LNK_SETS CHAR(200) DEFAULT '', LNK_SETD CHAR(200) DEFAULT '', "
                                 "LNK_UPDATE TINYINT(1) DEFAULT 0, LNK_DELETE TINYINT(1) DEFAULT 0, "
                                 "LNK_RUN TINYINT(1) DEFAULT 1) ENGINE=InnoDB");
    // ART_CODCLI has no foreign key, so the server itself would let 0001 go. The refusal can come
    // only from the list reading ZXLINK.
    zx::test::execSql(raw.get(), "CREATE TABLE ZXART (ART_CODIGO CHAR(4) PRIMARY KEY, ART_CODCLI CHAR(4)) ENGINE=InnoDB");
    zx::test::execSql(raw.get(), "INSERT INTO ZXART VALUES ('A1', '0001')");
    // The link runs from ZXCLI.CLI_CODIGO to ZXART.ART_CODCLI. LNK_DELETE is left out and takes
    // its default 0, which is the link without the delete cascade; LNK_UPDATE is 1, so a cascade
    // on update alone must not permit the deletion.
    zx::test::execSql(raw.get(), "INSERT INTO ZXLINK (LNK_TABLES, LNK_FIELDS, LNK_TABLED, LNK_FIELDD, LNK_UPDATE) "
                                 "VALUES ('ZXCLI', 'CLI_CODIGO', 'ZXART', 'ART_CODCLI', 1)");
    // Both tables were created by plain SQL, which tells the data dictionary nothing, so they are
    // entered here before the list opens.
    db::DataDictionary::of(vm).addTable("0102", "ZXLINK", db.name());
    db::DataDictionary::of(vm).addTable("0103", "ZXART", db.name());
    const Value lbx = open();
    auto* h = table::cursorHandleOf(member(lbx, "oCursor"));
    h->cursor.goTo(1);  // 0001, referred to by A1
    EXPECT_EQ(show(send(lbx, "Delete", {Value(), Value(false)})), "L:.F.");
    EXPECT_EQ(serverCount("ZXCLI"), 5);
    EXPECT_EQ(serverCount("ZXART"), 1);
    EXPECT_TRUE(hooked("DELETEMSG|0001||ZXCLI|"));
    EXPECT_FALSE(hooked("AUDITORIA|DELI"));
    h->cursor.goTo(2);  // 0002, referred to by nothing
    EXPECT_EQ(show(send(lbx, "Delete", {Value(), Value(false)})), "L:.T.");
    EXPECT_EQ(serverCount("ZXCLI"), 4);
    EXPECT_TRUE(hooked("AUDITORIA|DELI|ZXCLI|0002"));
}

TEST_F(ActionsTest, LookupFindsTheLongestPrefixAndExports) {
    rights({true, true, true, true, true, true, true, true});
    // A get of our own: its value read and written through VarGet/VarPut.
    auto cls = vm.registry().defineClass("TPRUEBAGET");
    cls.data("uValue", Value());
    cls.method("VarGet", [](xbase::Args& a) { a.ret(a.vm().send(a.self(), "uValue")); });
    // The written value is stored and also returned, so the caller gets back what the control now
    // holds.
    cls.method("VarPut", [](xbase::Args& a) {
        xbase::assignMember(a.vm(), a.self(), "uValue", a[1]);
        a.ret(a[1]);
    });
    const Value get = vm.send(vm.call("TPRUEBAGET"), "New");
    xbase::assignMember(vm, get, "uValue", Value("Anabx"));

    const Value lbx = open();
    EXPECT_EQ(show(send(lbx, "GetValue", {Value("CLI_NOMBRE"), get})), "L:.T.");
    auto* h = table::cursorHandleOf(member(lbx, "oCursor"));
    // No name begins with "Anabx", so the text is shortened until one does: "Anab" finds Anabel,
    // 0004. Shortening further to "Ana" would have found 0002 first.
    EXPECT_EQ(show(h->cursor.value("CLI_CODIGO")), "C:0004");
    // The double-click block is the user's pick. It writes the field asked for in GetValue, taken
    // from the current row, back through VarPut.
    vm.eval(member(lbx, "bLDblClick"), {lbx});
    EXPECT_EQ(show(vm.evalMacro("ALLTRIM('')")), "C:");
    EXPECT_EQ(std::string(trimmed(member(get, "uValue").text())), "Anabel");

    // A value in place of a control goes to the post block.
    const Value lbx2 = open();
    // The block below keeps a reference to this variable, so it has to live until the double-click
    // block has run.
    Value got;
    const Value post = Value(xbase::Block::native([&got](xbase::Vm&, std::span<const Value> args) {
        got = args.empty() ? Value() : args[0];
        return Value();
    }));
    EXPECT_EQ(show(send(lbx2, "GetValue", {Value("CLI_NOMBRE"), Value("Carx"), post})), "L:.T.");
    vm.eval(member(lbx2, "bLDblClick"), {lbx2});
    EXPECT_EQ(std::string(trimmed(got.text())), "Carlos");

    // A grid column: the value argument is looked up; the pick goes through the column's post-edit block.
    const Value wnd = vm.evalMacro("TWindow():New(0, 0, 200, 300, 'Rejilla')");
    const Value grid = send(vm.call("TXBROWSE"), "New", {wnd});
    const Value col = send(grid, "AddCol");
    Value edited;
    // The picked value arrives as the second argument of the post-edit block. With fewer arguments
    // the result stays Nil, and the isText check below stops the test before the text is read.
    xbase::assignMember(vm, col, "bOnPostEdit", Value(xbase::Block::native([&edited](xbase::Vm&, std::span<const Value> args) {
                            edited = args.size() > 1 ? args[1] : Value();
                            return Value();
                        })));
    const Value lbx4 = open();
    // The column is only the target here, and the fifth argument is the text to look up: "Marx" is
    // cut to "Mar", which finds Mariana, 0001.
    EXPECT_EQ(show(send(lbx4, "GetValue", {Value("CLI_NOMBRE"), col, Value(), Value(), Value("Marx")})), "L:.T.");
    EXPECT_EQ(show(table::cursorHandleOf(member(lbx4, "oCursor"))->cursor.value("CLI_CODIGO")), "C:0001");
    vm.eval(member(lbx4, "bLDblClick"), {lbx4});
    ASSERT_TRUE(edited.isText());
    EXPECT_EQ(std::string(trimmed(edited.text())), "Mariana");
    EXPECT_EQ(show(member(col, "lBtnGet")), "L:.F.");
    send(wnd, "End");

    // A field outside the list.
    const Value lbx3 = open();
    // Cleared after opening, so that the first box is the one GetValue shows.
    prompts->clear();
    EXPECT_EQ(show(send(lbx3, "GetValue", {Value("CLI_NADA"), Value("x")})), "L:.F.");
    ASSERT_FALSE(boxes().empty());
    EXPECT_NE(boxes()[0].find("Campo: CLI_NADA No está en la Lista"), std::string::npos);
}

TEST_F(ActionsTest, AnActionCutShortByTheFileFormIsReported) {
    rights({true, true, true, true, true, true, true, true});
    // A value of a definition line ends at the next ":=": the action arrives as "(nNuevo ".
    writeFile(work.path() / "FORMS" / "CORTA.LBX",
              "TITLE:=Clientes\nTABLE:=ZXCLI\nSELECT:=CLI_CODIGO, CLI_NOMBRE\nORDER BY:=CLI_CODIGO\n"
              "BTN01_BMP:=XNEW.BMP\nBTN01_TYPE:=NEW\nBTN01_ACTION:=(nNuevo := nNuevo + 1, .T.)\n");
    // Cleared before opening, because the bad action is reported while the list is being opened,
    // not when the button is used. The list still opens; only that button has no action, so
    // running it gives Nil and nNuevo stays 0.
    prompts->clear();
    const Value lbx = open("CORTA");
    bool reported = false;
    for (const std::string& b : boxes()) reported = reported || b.find("BTN01_ACTION: (nNuevo") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(show(send(lbx, "RunAction", {Value::integer(1), Value(), Value(true)})), "U");
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:0");
    send(lbx, "End");
}

TEST_F(ActionsTest, TheBarShowsButtonsSavedFindsAndTheFilterBox) {
    rights({true, true, true, true, true, true, true, true});
    writeFile(work.path() / "FORMS" / "FILTRO.LBX", std::string(kBotones) + "FILTER_LOG:=.T.\nFILTER_TEXT:=Solo activos\n");
    // The old runner is ended first. A plain assignment would build the new one before destroying
    // the old, and the old one's clean-up would then come after the new one was put in place.
    runner.reset();
    runner = std::make_unique<common::ScopedHookRunner>(
        [this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
            std::string call(program);
            // An argument that is not text leaves an empty piece, so the later ones keep their
            // position in the recorded call.
            for (const Value& v : args) call += "|" + (v.isText() ? std::string(v.text()) : std::string());
            hooks.push_back(call);
            // Other programs are recorded and answered with false and Nil; only LBXRESTFIND gets a
            // result, the two saved finds.
            if (program != "LBXRESTFIND") return common::HookResult{false, Value()};
            Value finds = Value::newArray(0);
            finds.array().push(Value("CLI_ZONA='N'"));
            // The stored text is O\'Neil ["x"], with an escaped apostrophe. It holds all three
            // kinds of xBase string delimiter, so it could not be pasted into a macro as a
            // literal; the hook must receive it without the backslash and otherwise unchanged.
            finds.array().push(Value("O\\'Neil [\"x\"]"));
            return common::HookResult{true, finds};
        });
    const Value frame = vm.evalMacro("TMdiFrame():New(0, 0, 400, 700, 'Principal')");
    // The frame is the eleventh argument.
    const Value lbx = vm.call("ZXLBX", {Value("FILTRO"), Value(), Value(), Value(), Value(), Value(), Value(), Value(),
                                        Value(), Value(), frame});
    ASSERT_TRUE(member(lbx, "lSqlOk").logical());
    const Value bar = member(lbx, "oBar");
    ASSERT_NE(kit::Window::of(bar), nullptr);
    const Value btns = member(lbx, "aBtns");
    ASSERT_EQ(btns.array().size(), 7u);
    for (std::size_t n = 1; n <= 6; ++n) EXPECT_NE(kit::Window::of(btns.array().at(n).array().at(8)), nullptr) << n;
    // An OTHER button whose condition is false now, without a disabled bitmap, is not made.
    EXPECT_TRUE(btns.array().at(7).array().at(8).isNil());
    // The find button carries the saved finds; an entry hands its text over as it is.
    const Value popup = member(btns.array().at(6).array().at(8), "oPopup");
    ASSERT_TRUE(popup.isObject());
    const Value items = member(popup, "aItems");
    ASSERT_EQ(items.array().size(), 2u);
    send(items.array().at(2), "Click");
    EXPECT_TRUE(hooked("LBXRUNFIND|O'Neil [\"x\"]"));
    // The filter box after the last button, bound to lFilterLog.
    const Value check = member(lbx, "oFilterLog");
    ASSERT_NE(kit::Window::of(check), nullptr);
    EXPECT_EQ(show(member(check, "cCaption")), "C:Solo activos");
    send(check, "Click");
    EXPECT_TRUE(member(lbx, "lFilterLog").logical());
    EXPECT_TRUE(hooked("LBXFILTERLOGRUN"));
    // A button runs its action through the bar.
    send(btns.array().at(1).array().at(8), "Click");
    EXPECT_EQ(show(vm.evalMacro("nNuevo")), "N:1");

    // The bar checks its conditions again: without the right to modify, OPEN greys.
    rights({true, true, false, true, true, true, true, true});
    vm.call("ZXBAR_REFRESH", {bar, vm.call("FONTBNTBAR")});
    // OPEN follows the modify right, the third flag, which has just been taken away. NEW follows
    // include, which is still given, so it shows that the refresh does not grey the whole bar.
    EXPECT_FALSE(kit::Window::of(btns.array().at(3).array().at(8))->widget()->isEnabled());
    EXPECT_TRUE(kit::Window::of(btns.array().at(1).array().at(8))->widget()->isEnabled());
    // The list ends before the frame it was opened with.
    send(lbx, "End");
    send(frame, "End");
}

TEST_F(ActionsTest, TotalsOfColumns) {
    const Value empty = vm.evalMacro("ATOTALES({})");
    ASSERT_TRUE(empty.isArray());
    EXPECT_EQ(empty.array().size(), 28u);
    for (const Value& v : empty.array().items()) EXPECT_EQ(show(v), "N:0");
    // Elements that are not rows themselves give the same result as no rows at all: 28 zeros.
    EXPECT_EQ(show(vm.evalMacro("ATOTALES({1,2})")), show(empty));
    // The result is as wide as the rows. Columns 2 and 3 add up to 1+3=4 and 2+4=6, while the text
    // and logical columns stay 0.
    EXPECT_EQ(show(vm.evalMacro("ATOTALES({{'a',1,2,.T.},{'b',3,4,.F.}})")), show(vm.evalMacro("{0,4,6,0}")));
    // With the block and 4 as further arguments, the same rows give 1 in column 2 instead of 4,
    // and 0 in column 3 instead of 6.
    EXPECT_EQ(show(vm.evalMacro("ATOTALES({{'a',1,2,.T.},{'b',3,4,.F.}}, {|r,c| c==2}, 4)")),
              show(vm.evalMacro("{0,1,0,0}")));
}

}  // namespace
}  // namespace zx::grid
