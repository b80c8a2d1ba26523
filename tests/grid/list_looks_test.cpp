// The list window's column looks and edit settings, its message bar, the
// block builders scripts use and the finds by beginning, on the fixture's
// server.
#include <QWidget>

#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;
namespace slot = kit::slot;

// These tests mostly build the list object directly and read its slots and blocks, without sending
// user input. The definition is written to a file first, rights are set before opening where
// editing matters, and values are compared in the form show() gives them, with a type letter in
// front, as in N:5 or C:Arial.
class ListLooksTest : public ListTest {
protected:
    Value open(std::string_view name, std::string_view definition) {
        writeFile(work.path() / "FORMS" / (std::string(name) + ".LBX"), platform::utf8ToCp1252(definition));
        // The name is pasted into macro source between single quotes, so it must not contain one.
        const Value lbx = vm.evalMacro("TZxLbx():New('" + std::string(name) + "')");
        EXPECT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
        return lbx;
    }
    kit::GridControl* grid(const Value& lbx) { return kit::GridControl::of(member(lbx, "oBrw")); }
    // Columns count from 1, as in the COLnn keys. A reference is returned so that a test can also
    // write to a slot.
    xbase::Object& column(const Value& lbx, int n) {
        return grid(lbx)->columns()[static_cast<std::size_t>(n - 1)].object();
    }
    void goTo(const Value& lbx, std::int64_t row) {
        // Moves the table cursor itself and sends the list no message, so a block evaluated next
        // reads this row while the list's own display is left as it was.
        auto* h = table::cursorHandleOf(member(lbx, "oCursor"));
        h->cursor.goTo(row);
    }
    // A block's answer shown, at a row of the list.
    std::string at(const Value& lbx, std::int64_t row, const Value& block) {
        goTo(lbx, row);
        return show(vm.eval(block, {}));
    }
    // The fourth element is the right to modify. Tests call this before open(), as the editable
    // columns are settled while the list is being built.
    void grantModify(bool allowed) {
        vm.evalMacro("oZx:aMapaTab := {{'ZXART', .T., .T., " + std::string(allowed ? ".T." : ".F.") +
                     ", .T., .T., .T., .T., .T.}}");
    }
    void SetUp() override {
        ListTest::SetUp();
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXART (ART_CODIGO CHAR(4) PRIMARY KEY, ART_NOMBRE VARCHAR(15), "
                          "ART_ACTIVO TINYINT(1), ART_COLOR INT) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXART VALUES ('A1','Tornillo',1,255),('A2','Tuerca',0,65280),"
                                     "('A3','Arandela',1,16711680)");
        // Registers the new table in the data dictionary. The help file test looks this entry up
        // to give it an application.
        db::DataDictionary::of(vm).addTable("0102", "ZXART", db.name());
    }
};

// With no SELECT key the columns follow the table: code, name, active, colour. The colour numbers
// all differ, so a pair such as {255, 200} tells which key supplied each half. ITEM2 has no length
// on purpose, and columns 1 and 2 ask for editing by different keys.
const char* kArticulos =
    "TABLE:=ZXART\n"
    "ORDER BY:=ART_CODIGO\n"
    "COLORPANE1:=100\n"
    "COLORPANE2:=200\n"
    "COLORTEXT:=5\n"
    "MESSAGE:=Artículos\n"
    "ITEM1:=Uno\n"
    "NITEMLEN1:=70\n"
    "ITEM2:=Dos\n"
    "COL02_CLRTEXT:=255\n"
    "COL02_FONT:=Arial,0,-14,.F.,.T.,0,0,700,.F.,.F.,.F.,0,0,0,0\n"
    "COL02_EDIT:=.T.\n"
    "COL02_LENGTH:=20\n"
    "COL02_INIT:=UPPER(oCursor:ART_NOMBRE)\n"
    "COL03_VIEW:=3\n"
    "COL04_COLOR:=ART_COLOR\n"
    "COL01_EDITTYPE:=2\n";

TEST_F(ListLooksTest, ColumnKeysGiveColoursBitmapsFontsAndEditing) {
    grantModify(true);
    const Value lbx = open("ARTICULOS", kArticulos);
    ASSERT_NE(grid(lbx), nullptr);
    // The grid's rows alternate their panes: odd rows the second, even rows
    // the first; the text colour of the rows.
    const Value rows = member(member(lbx, "oBrw"), "bClrStd");
    EXPECT_EQ(at(lbx, 1, rows), "{N:5,N:200}");
    EXPECT_EQ(at(lbx, 2, rows), "{N:5,N:100}");
    // A column's own text colour keeps the alternating panes.
    EXPECT_EQ(at(lbx, 1, column(lbx, 2).slot(slot::col::bClrStd)), "{N:255,N:200}");
    // A colour field: the row's value is the text colour.
    EXPECT_EQ(at(lbx, 2, column(lbx, 4).slot(slot::col::bClrStd)), "{N:65280,N:100}");
    // Text and pane come from different places: 16711680 is the field's value on the third row,
    // and 200 is the second pane because the row is odd.
    EXPECT_EQ(at(lbx, 3, column(lbx, 4).slot(slot::col::bClrStd)), "{N:16711680,N:200}");
    // A view: two bitmaps chosen by the value, no text.
    EXPECT_EQ(show(column(lbx, 3).slot(slot::col::aBitmaps)), "{C:BITMAPS\\ledverde.bmp,C:BITMAPS\\ledrojo.bmp}");
    // The block answers a position in aBitmaps, counted from 1: an active article (1) gives the
    // first bitmap, an inactive one (0) the second.
    EXPECT_EQ(at(lbx, 1, column(lbx, 3).slot(slot::col::bBmpData)), "N:1");
    EXPECT_EQ(at(lbx, 2, column(lbx, 3).slot(slot::col::bBmpData)), "N:2");
    EXPECT_EQ(columnTexts(lbx, 3), (std::vector<std::string>{"", "", ""}));
    // The column's font.
    const Value font = column(lbx, 2).slot(slot::col::oDataFont);
    ASSERT_TRUE(font.isObject());
    EXPECT_EQ(show(member(font, "cFaceName")), "C:Arial");
    // A font belongs to the column that names it; the others stay nil.
    EXPECT_TRUE(column(lbx, 1).slot(slot::col::oDataFont).isNil());

    // Editing: recorded in aColEdit, on the columns.
    EXPECT_EQ(show(member(lbx, "aColEdit")),
              "{{N:1,C:ART_CODIGO,C:,N:2,C:,C:,C:},{N:2,C:ART_NOMBRE,C:,N:1,"
              "C:UPPER(oCursor:ART_NOMBRE),C:,C:}}");
    // COL02_EDIT alone gives edit type 1, while column 1 becomes editable through COL01_EDITTYPE
    // without an EDIT key.
    EXPECT_EQ(show(column(lbx, 2).slot(slot::col::nEditType)), "N:1");
    // The LENGTH key wins over the field's own 15 characters. Column 1 has no such key and falls
    // back to its field's 4.
    EXPECT_EQ(show(column(lbx, 2).slot(slot::col::nLen)), "N:20");
    EXPECT_EQ(show(column(lbx, 2).slot(slot::col::lSelectAll)), "L:.F.");
    // The INIT expression supplies the starting value from the current row: "Tuerca" is put in
    // capitals and keeps the padding to 15 characters.
    EXPECT_EQ(at(lbx, 2, column(lbx, 2).slot(slot::col::bEditValue)), "C:TUERCA         ");
    EXPECT_EQ(show(column(lbx, 1).slot(slot::col::nEditType)), "N:2");
    EXPECT_EQ(show(column(lbx, 1).slot(slot::col::nLen)), "N:4");  // a text field's own length
    EXPECT_EQ(show(column(lbx, 3).slot(slot::col::nEditType)), "N:0");

    // KILLFIND ends any in-cell find: no post-edit blocks, no edit types.
    column(lbx, 2).slot(slot::col::bOnPostEdit) = vm.compileBlock("{|| .T.}");
    // Macros reach objects by name, so the list is published as a public variable before KILLFIND
    // is given its browse. The post-edit block set above gives the call something to clear.
    vm.memvars().declarePublic(*vm.symbol("OLBXT"), lbx);
    vm.evalMacro("KILLFIND(oLbxT:oBrw)");
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(show(column(lbx, n).slot(slot::col::nEditType)), "N:0");
        EXPECT_TRUE(column(lbx, n).slot(slot::col::bOnPostEdit).isNil());
    }
}

TEST_F(ListLooksTest, WithoutTheRightToModifyNothingIsEditable) {
    grantModify(false);
    const Value lbx = open("ARTICULOS", kArticulos);
    // The definition still asks for editing in two columns, so the empty array shows that the
    // missing right overrides it.
    EXPECT_EQ(show(member(lbx, "aColEdit")), "{}");
    EXPECT_EQ(show(column(lbx, 2).slot(slot::col::nEditType)), "N:0");
}

TEST_F(ListLooksTest, MessageBarShowsTheMessageItemsAndTheRow) {
    grantModify(true);
    const Value lbx = open("ARTICULOS", kArticulos);
    const Value bar = member(lbx, "oMsgBar");
    ASSERT_TRUE(bar.isObject());
    EXPECT_EQ(show(member(bar, "cMsgDef")), "C:Artículos");
    std::vector<std::string> items;
    for (const Value& item : member(bar, "aItem").array().items())
        items.push_back(show(member(item, "cMsg")) + " " + show(member(item, "nWidth")));
    // Two items come from the definition and the third is the row counter that the list adds
    // itself.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], "C:Uno N:70");
    // Only the text is compared, because ITEM2 gives no length and its width is left to the list.
    EXPECT_EQ(items[1].substr(0, 6), "C:Dos ");
    EXPECT_EQ(items[2], "C:R:1/3 N:100");
    // Seeks in column 2 without regard to case and lands on Arandela, the third row by code.
    // LbxChange is then sent by hand, since no grid event follows a direct seek, and brings the
    // counter up to date.
    send(lbx, "DbSeek", {Value::integer(2), Value("arandela")});
    send(lbx, "LbxChange");
    EXPECT_EQ(show(member(member(lbx, "oItem"), "cMsg")), "C:R:3/3");
}

TEST_F(ListLooksTest, BlockBuildersWorkOverTheCursor) {
    grantModify(true);
    const Value lbx = open("ARTICULOS", "TABLE:=ZXART\nORDER BY:=ART_CODIGO\n");
    vm.memvars().declarePublic(*vm.symbol("OLBXT"), lbx);
    struct Case {
        const char* block;
        std::int64_t row;
        const char* shown;
    };
    // Rows alternate between the two panes, the first for even rows and the second for odd: (3, 7,
    // 9) gives 9 on row 1, and (3, 7, 0) gives 7 on row 2. With both panes 0 the answer is
    // 16777215. A field may be given by name or by its number from 1.
    const Case cases[] = {
        {"GENCURSORBLOCK(oLbxT:oCursor, 'ART_NOMBRE')", 2, "C:Tuerca         "},
        {"GENCURSORBLOCK(oLbxT:oCursor, 1)", 3, "C:A3  "},
        {"GENCURSORDATA(oLbxT:oCursor, 'ART_COLOR')", 1, "N:255"},
        {"LBXGETDATA(\"TRIM(oCursor:ART_CODIGO) + '-'\", oLbxT:oCursor)", 2, "C:A2-"},
        {"BRWCOLSETCOLORFIELD(oLbxT:oCursor, 'ART_COLOR', 7, 9)", 2, "{N:65280,N:7}"},
        {"LBXCOLSETCOLORDEF(oLbxT:oCursor, 3, 7, 9)", 1, "{N:3,N:9}"},
        {"LBXCOLSETCOLORDEF(oLbxT:oCursor, 3, 7, 0)", 2, "{N:3,N:7}"},
        {"LBXCOLSETCOLORDEF(oLbxT:oCursor, 3, 0, 0)", 2, "{N:3,N:16777215}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const Value block = vm.evalMacro(c.block);
        ASSERT_TRUE(block.isBlock());
        EXPECT_EQ(at(lbx, c.row, block), c.shown);
    }
    // A header block orders by its column; again, the other way.
    const Value head = vm.evalMacro("GENHEADBLOCK(oLbxT, 2)");
    vm.eval(head, {});
    // The first run sorts by name ascending, so Arandela leads; the second reverses it and Tuerca
    // leads.
    EXPECT_EQ(columnTexts(lbx, 2).front(), "Arandela       ");
    vm.eval(head, {});
    EXPECT_EQ(columnTexts(lbx, 2).front(), "Tuerca         ");

    // The current list window's connection.
    EXPECT_TRUE(member(lbx, "oDb").isObject());
    // Addresses are compared, because GETLBXDB must return the very connection the list uses and
    // not an equal one.
    EXPECT_EQ(&vm.evalMacro("GETLBXDB()").object(), &member(lbx, "oDb").object());
    set("oLbx", Value());
    // With no current list the answer is nil, shown as U, and not an error.
    EXPECT_EQ(show(vm.evalMacro("GETLBXDB()")), "U");
}

TEST_F(ListLooksTest, HelpFileComesFromTheTablesApplication) {
    vm.evalMacro("oZx:aFileChm := {{'INV', 'INVENTARIO.CHM'}}");
    db::DataDictionary& dict = db::DataDictionary::of(vm);
    // The entry is changed through the returned array, so this works only while tableList hands
    // out the dictionary's own array and not a copy of it.
    Value list = dict.tableList();
    for (Value& e : list.array().items())
        if (e.isArray() && e.array().size() >= 4 && e.array().at(2).isText() && e.array().at(2).text() == "ZXART")
            e.array().at(4) = Value("INV");
    // The lookup takes two steps, from the table to its application INV and from there to the
    // file. The lower-case name shows that case does not matter.
    EXPECT_EQ(show(vm.evalMacro("GETFILECHM('zxart')")), "C:INVENTARIO.CHM");
    EXPECT_EQ(show(vm.evalMacro("GETFILECHM('ZXCLI')")), "C:");
    // A table the dictionary does not know gives an empty text, the same as one whose application
    // has no help file.
    EXPECT_EQ(show(vm.evalMacro("GETFILECHM('NOESTA')")), "C:");
    const Value lbx = open("ARTICULOS", "TABLE:=ZXART\n");
    EXPECT_EQ(show(member(lbx, "cFileChm")), "C:INVENTARIO.CHM");
    const Value own = open("OTRA", "TABLE:=ZXART\nWHERE:=ART_ACTIVO=1\nFILECHM:=PROPIA.CHM\n");
    // The definition's own FILECHM key takes precedence over the file found through the table.
    EXPECT_EQ(show(member(own, "cFileChm")), "C:PROPIA.CHM");
}

TEST_F(ListLooksTest, ActivatePutsTheErrorSystemInPlace) {
    const Value lbx = open("ARTICULOS", "TABLE:=ZXART\n");
    const Value mine = vm.compileBlock("{|e| 'otro'}");
    vm.setErrorBlock(mine);
    send(lbx, "Activate");
    // Setting the block hands back the one in force, so this line both reads what Activate
    // installed and puts the test's block back.
    const Value now = vm.setErrorBlock(mine);
    ASSERT_TRUE(now.isBlock());
    // Identity is what counts: a different block object proves that Activate replaced the one set
    // before it.
    EXPECT_NE(&now.block(), &mine.block());
}

TEST_F(ListLooksTest, ACallingControlHasTheListUnderIt) {
    writeFile(work.path() / "FORMS" / "ARTICULOS.LBX", "TABLE:=ZXART\n");
    const Value caller = vm.evalMacro("TWindow():New(10, 10, 60, 200, 'Llamador')");
    vm.memvars().declarePublic(*vm.symbol("OCALLER"), caller);
    const Value lbx = vm.evalMacro("TZxLbx():New('ARTICULOS', , , , , , , , , oCaller)");
    ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
    send(lbx, "Activate");
    // The size is taken after Activate from the outermost window, so ADJUSTWND is asked about the
    // space the list really occupies.
    QWidget* shown = kit::Window::of(member(lbx, "oWnd"))->widget()->window();
    const Value at = vm.evalMacro("ADJUSTWND(oCaller, " + std::to_string(shown->width()) + ", " +
                                  std::to_string(shown->height()) + ")");
    ASSERT_TRUE(at.isArray());
    // The list stands 5 below the place ADJUSTWND gives and exactly at its left: an answer of {90,
    // 40} means nTop 95 and nLeft 40. The last check confirms that the real window went there too.
    EXPECT_EQ(show(member(lbx, "nTop")), "N:" + std::to_string(static_cast<int>(at.array().at(1).num()) + 5));
    EXPECT_EQ(show(member(lbx, "nLeft")), "N:" + std::to_string(static_cast<int>(at.array().at(2).num())));
    EXPECT_EQ(shown->y(), static_cast<int>(at.array().at(1).num()) + 5);
}

TEST_F(ListLooksTest, ACountOpensOnce) {
    const Value lbx = open("ZONAS", "TABLE:=ZXCLI\nSELECT:=CLI_ZONA, COUNT(*) AS CUANTOS\nGROUP BY:=CLI_ZONA\n"
                                    "ORDER BY:=CLI_ZONA\n");
    ASSERT_NE(grid(lbx), nullptr);
    EXPECT_EQ(columnTexts(lbx, 1), (std::vector<std::string>{"N", "S"}));
    // The statement is compared to the letter, runs of blanks included, so a change in how the
    // clauses are joined shows up here.
    EXPECT_EQ(show(member(lbx, "cSql")),
              "C:SELECT CLI_ZONA, COUNT(*) AS CUANTOS FROM ZXCLI    GROUP BY  CLI_ZONA    ORDER BY CLI_ZONA ");
}

TEST_F(ListLooksTest, FindLandsOnTheFirstRowBeginningWithTheText) {
    // Rows by code: Mariana, Ana, Carlos, Anabel, Beto.
    writeFile(work.path() / "FORMS" / "CLI.LBX", "TABLE:=ZXCLI\nORDER BY:=CLI_CODIGO\n");
    const Value lbx = vm.evalMacro("TZxLbx():New('CLI')");
    ASSERT_EQ(show(member(lbx, "lSqlOk")), "L:.T.") << ::testing::PrintToString(boxes());
    struct Case {
        const char* typed;
        const char* found;
        std::int64_t row;
    };
    // A text that fits nowhere is shortened from the end: "Anx" becomes "An", and "carlitos"
    // becomes "carl". A beginning is preferred to a match inside a name, and blanks around the
    // text are ignored. The order of the cases matters, since they share one cursor: the row 5
    // expected for "zzz" is the one left by the search before it.
    const Case cases[] = {
        {"Anx", "L:.T.", 2},   // "AN" begins Ana; Mariana only contains it
        {"ana", "L:.T.", 2},   {"anab", "L:.T.", 4}, {"be", "L:.T.", 5},  // Beto, not Anabel
        {"nab", "L:.T.", 4},   // contained only
        {"MAR", "L:.T.", 1},   {"carlitos", "L:.T.", 3}, {"  beto  ", "L:.T.", 5},
        {"zzz", "L:.F.", 5},  // nothing: the row stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(show(send(lbx, "DbSeek", {Value::integer(2), Value(c.typed)})), c.found);
        EXPECT_EQ(recno(lbx), c.row);
    }
}

}  // namespace
}  // namespace zx::grid
