// The browse that pages by key over 1,000 rows with repeated order values,
// and ZXBRWPAG's check of a typed value, on the fixture's server.
#include "list_fixture.h"

#include <set>

#include "kit/dialog_driver.h"
#include "kit/menu_building.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

// Adds a table of 1,000 rows and four definitions to the list fixture. Three of them name PAGRUN
// as their PRGBRW, so a hook can act in place of the user; PAGVER.BRW names none and shows its own
// dialog.
class PagedTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        auto raw = db.connect();
        zx::test::execSql(raw.get(), "CREATE TABLE ZXPAG (ID INT PRIMARY KEY, GRUPO INT, NOMBRE VARCHAR(20)) ENGINE=InnoDB");
        std::string values;
        // (i * 7) % 37 spreads the ids over the groups 0 to 36, with 27 or 28 rows in each. A
        // group is thus longer than a page of 10, and paging by GRUPO alone would repeat or lose
        // rows at the page borders; the ID has to decide between equal groups. Id 1 falls in group
        // 7, id 37 in group 0.
        for (int i = 1; i <= 1000; ++i)
            values += (values.empty() ? "" : ",") + ("(" + std::to_string(i) + "," + std::to_string((i * 7) % 37) +
                                                     ",'N" + std::to_string(i) + "')");
        zx::test::execSql(raw.get(), "INSERT INTO ZXPAG VALUES " + values);
        db::DataDictionary::of(vm).addTable("0102", "ZXPAG", db.name());
        writeFile(work.path() / "FORMS" / "PAG.BRW",
                  "TITLE:=Pagina\nTABLE:=ZXPAG\nORDER BY:=GRUPO\nLIMIT:=10\nPRGBRW:=PAGRUN\n"
                  "COL01_HEADER:=Grupo\nCOL01_FIELD:=GRUPO\nCOL02_HEADER:=Id\nCOL02_FIELD:=ID\n");
        writeFile(work.path() / "FORMS" / "PAGID.BRW",
                  "TABLE:=ZXPAG\nORDER BY:=ID\nPRGBRW:=PAGRUN\nCOL01_HEADER:=Id\nCOL01_FIELD:=ID\n");
        // Without PRGBRW the browse builds its own window. The second column has a two-line header
        // and a total, both read back by the dialog test.
        writeFile(work.path() / "FORMS" / "PAGVER.BRW",
                  "TITLE:=Pagina propia\nTABLE:=ZXPAG\nORDER BY:=ID\nLIMIT:=10\nSTYLE:=1\n"
                  "COL01_HEADER:=Id\nCOL01_FIELD:=ID\nCOL02_HEADER:=Grupo;del id\nCOL02_FIELD:=GRUPO\n"
                  "COL02_PICTURE:=999\nCOL02_TOTAL:=.T.\nCOL03_HEADER:=Nombre\nCOL03_FIELD:=NOMBRE\n");
        // Two order fields, so a picked row is identified by GRUPO and ID together.
        writeFile(work.path() / "FORMS" / "PAGDOS.BRW",
                  "TABLE:=ZXPAG\nORDER BY:=GRUPO,ID\nPRGBRW:=PAGRUN\nLIMIT:=5\n"
                  "COL01_HEADER:=Grupo\nCOL01_FIELD:=GRUPO\nCOL02_HEADER:=Id\nCOL02_FIELD:=ID\n");
    }
    // Creates the browse without showing it or reading a page; the tests call BuildArray when they
    // need the first one.
    Value browse(std::string_view file) {
        return send(vm.call("TZXBRWPAG"), "New", {Value(std::string(file))});
    }
    // Gives group and id of the current row. nAt counts within the loaded page and not within the
    // table, and the cursor has to be moved there before its fields are read.
    std::pair<std::int64_t, std::int64_t> current(const Value& brw) {
        auto* h = table::cursorHandleOf(member(brw, "oTable"));
        // nAt may not be a number yet; the first row of the page is taken then.
        const std::int64_t at = member(brw, "nAt").isNumber() ? member(brw, "nAt").int64() : 1;
        h->cursor.goTo(at);
        return {h->cursor.value("GRUPO").int64(), h->cursor.value("ID").int64()};
    }
    // The browse's PRGBRW: picks after `skips` rows, or closes without a pick.
    void pickAfter(int skips, bool pick) {
        // make_unique builds the new runner before the assignment would destroy the old one.
        // Resetting first keeps the two from being alive together.
        runner.reset();
        runner = std::make_unique<common::ScopedHookRunner>(
            [this, skips, pick](xbase::Vm& v, std::string_view program, std::span<const Value> args) {
                hooks.push_back(std::string(program));
                // The hook receives the browse as its first argument and drives it as a user
                // would. Returning without Select stands for closing the window without a pick.
                if (program == "PAGRUN" && !args.empty()) {
                    if (skips > 0) v.send(args[0], "Skip", {Value::integer(skips)});
                    if (pick) v.send(args[0], "Select");
                }
                // Only PAGRUN is reported as handled; the other hooks are recorded and answered as
                // not run.
                return common::HookResult{program == "PAGRUN", Value()};
            });
    }
};

TEST_F(PagedTest, WalkingDownAndUpVisitsEveryRowOnceInOrder) {
    const Value brw = browse("PAG.BRW");
    send(brw, "BuildArray");
    EXPECT_EQ(show(member(brw, "nCount")), "N:1000");
    // 1,000 rows at LIMIT 10 make 100 pages.
    EXPECT_EQ(show(member(brw, "nPages")), "N:100");
    // The starting row goes in first, so 999 moves complete the list. Skip returns the rows really
    // moved: 1 while there is a next row, 0 after the last, which ends the loop.
    std::vector<std::pair<std::int64_t, std::int64_t>> down{current(brw)};
    while (send(brw, "Skip", {Value::integer(1)}).int64() == 1) down.push_back(current(brw));
    ASSERT_EQ(down.size(), 1000u);
    // Pairs compare by group and then by id, so this also checks the order among rows of the same
    // group.
    EXPECT_TRUE(std::is_sorted(down.begin(), down.end()));
    // A set drops repeats. With 1,000 entries left from 1,000 visits, no row came twice, and so
    // none was left out.
    EXPECT_EQ(std::set(down.begin(), down.end()).size(), 1000u);

    // Starts from the last row, where the walk down ended. Reversed, the list must equal the first
    // one, which shows that both directions cross the page borders at the same rows.
    std::vector<std::pair<std::int64_t, std::int64_t>> up{current(brw)};
    while (send(brw, "Skip", {Value::integer(-1)}).int64() == -1) up.push_back(current(brw));
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(up, down);

    // The walk up ended on the first row, so this jumps over all the pages between.
    send(brw, "Bottom");
    EXPECT_EQ(current(brw), down.back());
    EXPECT_EQ(send(brw, "Skip", {Value::integer(1)}).int64(), 0);
    send(brw, "End");
}

TEST_F(PagedTest, AnExistingValueNeedsNoWindow) {
    pickAfter(0, true);
    vm.memvars().declarePublic(*vm.symbol("CVAL"), Value::integer(40));
    // Id 40 is in the table, so the answer is true and PAGRUN is not called.
    EXPECT_EQ(show(vm.evalMacro("ZXBRWPAG('PAGID.BRW', NIL, @cVal, 'ID')")), "L:.T.");
    EXPECT_TRUE(std::find(hooks.begin(), hooks.end(), "PAGRUN") == hooks.end());

    // A missing value opens the browse; a pick comes back.
    vm.memvars().put(*vm.symbol("CVAL"), Value::integer(5000));
    pickAfter(2, true);
    // The answer tells whether the typed value existed, not whether something was picked. It is
    // false here although a pick follows; the pick itself comes back through @cVal.
    EXPECT_EQ(show(vm.evalMacro("ZXBRWPAG('PAGID.BRW', NIL, @cVal, 'ID')")), "L:.F.");
    // The page starts at id 1, and two rows further on is 3.
    EXPECT_EQ(show(vm.evalMacro("cVal")), "N:3");
    EXPECT_EQ(show(kit::ZxSettings(vm).get("cWhereBrw")), "C:ID=3");

    // Closed without a pick: the caller's value stays.
    vm.memvars().put(*vm.symbol("CVAL"), Value::integer(5000));
    pickAfter(0, false);
    EXPECT_EQ(show(vm.evalMacro("ZXBRWPAG('PAGID.BRW', NIL, @cVal, 'ID')")), "L:.F.");
    EXPECT_EQ(show(vm.evalMacro("cVal")), "N:5000");
}

TEST_F(PagedTest, ATwoFieldKeyPicksBothValues) {
    pickAfter(1, true);
    // A NIL value matches no row, so the browse opens.
    vm.memvars().declarePublic(*vm.symbol("CVAL"), Value());
    EXPECT_EQ(show(vm.evalMacro("ZXBRWPAG('PAGDOS.BRW', NIL, @cVal, 'ID')")), "L:.F.");
    // Group 0 holds the ids that are multiples of 37: the second is 74.
    EXPECT_EQ(show(vm.evalMacro("cVal")), "C:074");
    // The condition names both key fields, while cVal above holds their values written one after
    // the other: 0 and 74 give "074".
    EXPECT_EQ(show(kit::ZxSettings(vm).get("cWhereBrw")), "C:GRUPO=0 AND ID=74");
}

TEST_F(PagedTest, TheBrowseShowsItsOwnDialogBarAndMenu) {
    // There is no id 5000, which makes the call open the window.
    vm.memvars().declarePublic(*vm.symbol("CVAL"), Value::integer(5000));
    // Filled while the dialog is up and compared after it has closed.
    Value bar, menu, grid;
    std::string footer, header;
    std::size_t barButtons = 0;
    kit::DialogScript script;
    // Has to be set up before the call below, which comes back only when the dialog has been dealt
    // with; this block runs in between.
    script.when("Pagina propia", [&](kit::DialogDriver& d) {
        const Value brw = kit::ZxSettings(vm).get("oZxBrw");
        bar = member(brw, "oBar");
        if (kit::Window* b = kit::Window::of(bar)) barButtons = b->controls().size();
        menu = member(member(brw, "oDlg"), "oSysMenu");
        grid = member(brw, "oBrw");
        const Value cols = member(grid, "aCols");
        footer = show(member(cols.array().at(2), "cFooter"));
        header = show(member(cols.array().at(2), "cHeader"));
        // Down across the page's last row: the page moves by one row.
        send(brw, "Skip", {Value::integer(12)});
        EXPECT_EQ(show(member(grid, "nArrayAt")), "N:10");
        // Twelve rows down from id 1 is id 13. The grid stays on its tenth and last row, so the
        // page now runs from 4 to 13 and cDesde, its first key, is 4.
        EXPECT_EQ(show(member(brw, "cDesde")), "N:4");
        (void)d;
        // Runs the grid's double-click block, which picks the current row and ends the dialog.
        vm.eval(member(grid, "bLDblClick"), {});
    });
    EXPECT_EQ(show(vm.evalMacro("ZXBRWPAG('PAGVER.BRW', NIL, @cVal, 'ID')")), "L:.F.");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_EQ(show(vm.evalMacro("cVal")), "N:13");
    // Bar: six buttons, then the grid's moves and the exit.
    EXPECT_EQ(barButtons, 11u);
    // The window menu: a separator and three entries.
    ASSERT_TRUE(menu.isObject());
    EXPECT_EQ(member(menu, "aItems").array().size(), 4u);
    EXPECT_EQ(show(member(member(menu, "aItems").array().at(2), "cPrompt")), "C:&Editar Parametros ");
    // The total of the first page's groups, and the two header lines.
    std::int64_t total = 0;
    // Ids 1 to 10 fall in groups 7, 14, 21, 28, 35, 5, 12, 19, 26 and 33, together 200. The footer
    // was read before the page moved, so it must show this sum.
    for (int id = 1; id <= 10; ++id) total += (id * 7) % 37;
    EXPECT_NE(footer.find(std::to_string(total)), std::string::npos) << footer;
    EXPECT_EQ(header, "C:Grupo\r\ndel id");
    // Matches the beginning only, because the fixture's recorder writes the arguments behind the
    // program name.
    for (const char* h : {"ZXBRWPAGINI", "ZXBRWADDBTN", "ZXBRWPAGBAR", "BRWPAGRESTOREPAR", "BRWPAGSAVEPAR"})
        EXPECT_TRUE(std::any_of(hooks.begin(), hooks.end(), [h](const std::string& c) { return c.starts_with(h); })) << h;
}

TEST_F(PagedTest, TheDefinitionIsEditedAndSaved) {
    const Value brw = browse("PAGVER.BRW");
    {
        // Each edit has a script in its own block, as both wait for the same window title.
        kit::DialogScript script;
        script.when("Editar : ", [&](kit::DialogDriver& d) {
            d.setValue("TMULTIGET:1", Value("TITLE:=Otra\r\nTABLE:=ZXPAG\r\n"));
            // Buttons are addressed by their place in the dialog. Pressing 1 and then 3 ends with
            // the text written and the answer true; the second edit presses 2, the cancel.
            d.press("TBUTTON:1");
            d.press("TBUTTON:3");
        });
        EXPECT_EQ(show(send(brw, "EditFile")), "L:.T.");
        EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    }
    // The file holds exactly the text typed, line breaks included, and nothing of the old
    // definition.
    EXPECT_EQ(zx::test_support::slurp(work.path() / "FORMS" / "PAGVER.BRW"), "TITLE:=Otra\r\nTABLE:=ZXPAG\r\n");
    {
        // Cancel writes nothing.
        kit::DialogScript script;
        script.when("Editar : ", [&](kit::DialogDriver& d) {
            d.setValue("TMULTIGET:1", Value("nada"));
            d.press("TBUTTON:2");
        });
        EXPECT_EQ(show(send(brw, "EditFile")), "L:.F.");
        EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    }
    EXPECT_EQ(zx::test_support::slurp(work.path() / "FORMS" / "PAGVER.BRW"), "TITLE:=Otra\r\nTABLE:=ZXPAG\r\n");
    send(brw, "End");
}

TEST_F(PagedTest, AnEmptyTableShowsHeadersThatCannotBePicked) {
    auto raw = db.connect();
    zx::test::execSql(raw.get(), "DELETE FROM ZXPAG");
    const Value brw = browse("PAG.BRW");
    const Value data = send(brw, "BuildArray");
    // An empty table still gives two rows so that the grid has something to draw. The first one
    // holds the headers, and Select must refuse it.
    ASSERT_EQ(data.array().size(), 2u) << show(kit::ZxSettings(vm).get("cSqlBrw")) << show(member(brw, "nCount"))
                                        << show(member(brw, "oTable"));
    EXPECT_EQ(show(data.array().at(1).array().at(1)), "C:Grupo");
    EXPECT_EQ(show(send(brw, "Select")), "L:.F.");
    EXPECT_EQ(send(brw, "Skip", {Value::integer(1)}).int64(), 0);
}

TEST_F(PagedTest, APageThatCannotBeReadLeavesThePageShown) {
    struct Case {
        const char* what;
        const char* sql;  // run on the server while the browse is open
    };
    const Case cases[] = {
        {"the table dropped", "DROP TABLE ZXPAG"},
        {"the order column dropped", "ALTER TABLE ZXPAG DROP COLUMN GRUPO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = db.connect();
        // The case before has dropped the table or one of its columns, so it is built anew.
        zx::test::execSql(raw.get(), "DROP TABLE IF EXISTS ZXPAG");
        zx::test::execSql(raw.get(), "CREATE TABLE ZXPAG (ID INT PRIMARY KEY, GRUPO INT, NOMBRE VARCHAR(20)) ENGINE=InnoDB");
        std::string values;
        // GRUPO equals ID here, so the tenth row of the first page is the pair {10, 10}.
        for (int i = 1; i <= 30; ++i)
            values += (values.empty() ? "" : ",") + ("(" + std::to_string(i) + "," + std::to_string(i) + ",'N')");
        zx::test::execSql(raw.get(), "INSERT INTO ZXPAG VALUES " + values);
        const Value brw = browse("PAG.BRW");
        ASSERT_EQ(send(brw, "BuildArray").array().size(), 10u);
        // Nine rows on from the first is the last row of the loaded page; one more step would need
        // the server.
        EXPECT_EQ(send(brw, "Skip", {Value::integer(9)}).int64(), 9);
        const auto before = current(brw);
        EXPECT_EQ(before, (std::pair<std::int64_t, std::int64_t>{10, 10}));

        // Done over a second connection, so the open browse learns of it when it reads the next
        // page.
        zx::test::execSql(raw.get(), c.sql);
        // Crossing the page border, the last page and the next page read
        // nothing new: the rows and the row shown stay.
        EXPECT_EQ(send(brw, "Skip", {Value::integer(1)}).int64(), 0);
        EXPECT_EQ(current(brw), before);
        EXPECT_EQ(show(send(brw, "Bottom")), "L:.F.");
        EXPECT_EQ(current(brw), before);
        // BuildArray cannot read either and returns the ten rows it already holds, not the two
        // header rows of an empty table.
        EXPECT_EQ(send(brw, "BuildArray").array().size(), 10u);
        EXPECT_EQ(current(brw), before);
        // Going back one row stays inside the loaded page, so it works without the table.
        EXPECT_EQ(send(brw, "Skip", {Value::integer(-1)}).int64(), -1);
        send(brw, "End");

        // A browse opened now has no page to read: headers only.
        const Value late = browse("PAG.BRW");
        // Nothing was loaded before the fault, so there are no rows to keep and the browse behaves
        // as over an empty table.
        EXPECT_EQ(send(late, "BuildArray").array().size(), 2u);
        EXPECT_EQ(show(send(late, "Bottom")), "L:.F.");
        EXPECT_EQ(send(late, "Skip", {Value::integer(1)}).int64(), 0);
        EXPECT_EQ(show(send(late, "Select")), "L:.F.");
        send(late, "End");
    }
}

}  // namespace
}  // namespace zx::grid
