// The array table's browse window, offscreen: a dialog with a data grid
// over the rows, its headers and alignments, the sort by a clicked column
// and the end of the window with the table.
#include <gtest/gtest.h>

#include <memory>

#include <QTest>

#include "common/hooks_runner.h"
#include "kit/grid_control.h"
#include "kit/window_registry.h"

#include "db/db_library.h"
#include "kit/dialog_driver.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/window.h"
#include "kit/zx_settings.h"
#include "kit/qt_app.h"
#include "support/value_show.h"
#include "table/table_library.h"
#include "xbase/array.h"
#include "xbase/reflection.h"
#include "xbase/runtime.h"

namespace zx::table {
namespace {

using xbase::Array;
using xbase::Value;

class ArrayBrowseTest : public ::testing::Test {
protected:
    ArrayBrowseTest() : prompter_(std::make_shared<kit::ScriptedPrompter>()), scope_(prompter_) {
        kit::test::qtApp();
        kit::registerKitClasses(vm.registry());
        db::registerDbLibrary(vm.registry());
        registerTableLibrary(vm.registry());
        vm.registry().defineClass("TZXBROWSESETTINGS").onError(&xbase::openRecordOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TZXBROWSESETTINGS"));
    }
    ~ArrayBrowseTest() override { kit::resetKitState(vm); }

    Value member(const Value& o, std::string_view name) { return kit::readMember(vm, o, name); }
    std::string show(const Value& v) { return test_support::show(v); }
    Value rows() {
        return Value(Array::of({Value(Array::of({Value("b"), Value::integer(2)})),
                                Value(Array::of({Value("a"), Value::integer(10)})),
                                Value(Array::of({Value("c"), Value::integer(1)}))}));
    }
    // The first value of each row of the grid, joined.
    std::string firstColumn(const Value& grid) {
        std::string out;
        for (const Value& r : member(grid, "aArrayData").array().items()) out += std::string(r.array().at(1).text());
        return out;
    }

    xbase::Vm vm;
    std::shared_ptr<kit::ScriptedPrompter> prompter_;
    kit::ScopedPrompter scope_;
};

TEST_F(ArrayBrowseTest, ListShownInADialogAndSortedByClickedColumns) {
    const Value table = vm.call("VIEWARRAY", {rows(), Value("Prueba"), Value(false), Value(false)});
    ASSERT_TRUE(table.isObject());
    EXPECT_EQ(show(kit::ZxSettings(vm).get("lViewArrayMdi")), "L:.F.");
    kit::Window* dialog = kit::DialogDriver::findDialog("Browse Prueba");
    ASSERT_NE(dialog, nullptr);
    const Value grid = member(table, "oBrw");
    ASSERT_TRUE(grid.isObject());
    const Value cols = member(grid, "aCols");
    ASSERT_EQ(cols.array().size(), 2u);
    EXPECT_EQ(show(member(cols.array().at(1), "cHeader")), "C:COL01");
    EXPECT_EQ(show(member(cols.array().at(2), "cHeader")), "C:COL02");
    EXPECT_NE(show(member(cols.array().at(1), "nDataStrAlign")), "N:1");
    EXPECT_EQ(show(member(cols.array().at(2), "nDataStrAlign")), "N:1");  // numbers to the right

    // A click sorts ascending, the next one descending; one mark at a time.
    const Value first = cols.array().at(1), second = cols.array().at(2);
    vm.call("SORTARRAY", {first});
    EXPECT_EQ(firstColumn(grid), "abc");
    EXPECT_EQ(show(member(first, "cOrder")), "C:A");
    vm.call("SORTARRAY", {first});
    EXPECT_EQ(firstColumn(grid), "cba");
    EXPECT_EQ(show(member(first, "cOrder")), "C:D");
    vm.call("SORTARRAY", {second});
    EXPECT_EQ(firstColumn(grid), "cba");  // 1, 2, 10 as numbers
    EXPECT_EQ(show(member(first, "cOrder")), "C:");
    EXPECT_EQ(show(member(second, "cOrder")), "C:A");

    vm.send(table, "End");
    EXPECT_EQ(kit::DialogDriver::findDialog("Browse Prueba"), nullptr);
    EXPECT_EQ(show(vm.send(table, "RecCount")), "N:0");
}

TEST_F(ArrayBrowseTest, HeadersGivenAndTheEmptyTable) {
    const Value table = vm.send(vm.call("TRDDARRAY"), "New", {rows(), Value("Cabeceras"), Value(false)});
    const Value grid = vm.send(table, "WBrowse", {Value(), Value(), Value(), Value(false), Value("Uno;Dos,Tres"),
                                                  Value(), Value(false)});
    ASSERT_TRUE(grid.isObject());
    const Value cols = member(grid, "aCols");
    EXPECT_EQ(show(member(cols.array().at(1), "cHeader")), "C:Uno\r\nDos");
    EXPECT_EQ(show(member(cols.array().at(2), "cHeader")), "C:Tres");
    EXPECT_EQ(show(member(grid, "nHeaderLines")), "N:2");
    vm.send(table, "End");

    const Value empty = vm.call("VIEWARRAY", {Value::newArray(0), Value("Nada"), Value(false), Value(false)});
    EXPECT_TRUE(empty.isObject());
    EXPECT_EQ(kit::DialogDriver::findDialog("Browse Nada"), nullptr);
    ASSERT_EQ(prompter_->transcript().size(), 1u);
    EXPECT_EQ(prompter_->transcript()[0].prompt.text, "Consulta Vacia");
}


TEST_F(ArrayBrowseTest, ADoubleClickOnARowRunsTheRunAction) {
    std::vector<std::int64_t> ran;
    common::ScopedHookRunner hooks([&](xbase::Vm& v, std::string_view program, std::span<const Value> args) {
        if (program == "RDDARRAYRUN" && args.size() >= 2) ran.push_back(kit::readMember(v, args[1], "nArrayAt").int64());
        return common::HookResult{program == "RDDARRAYRUN", Value()};
    });
    const Value frame = vm.evalMacro("TMdiFrame():New(0, 0, 500, 700, 'Principal')");
    kit::setMainWindow(vm, kit::Window::of(frame));
    kit::Window::of(frame)->widget()->show();
    const Value table = vm.call("VIEWARRAY", {rows(), Value("Correr"), Value(false), Value(true),
                                              vm.evalMacro("{|| .T.}")});
    kit::DialogDriver::settle();
    const Value grid = member(table, "oBrw");
    kit::GridControl* g = kit::GridControl::of(grid);
    ASSERT_NE(g, nullptr);
    const kit::GridMetrics m = g->metrics();
    const std::vector<kit::ColumnPlace> places = g->columnPlaces(m);
    ASSERT_FALSE(places.empty());
    const int x = places.front().x + places.front().width / 2;
    // The second row, double clicked: the run action, once, on that row.
    QTest::mouseDClick(g->clientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, m.dataTop + m.rowHeight + m.rowHeight / 2));
    kit::DialogDriver::settle();
    EXPECT_EQ(ran, std::vector<std::int64_t>{2});
    // The header is no row.
    QTest::mouseDClick(g->clientWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, m.headerHeight / 2));
    kit::DialogDriver::settle();
    EXPECT_EQ(ran.size(), 1u);
    vm.send(table, "End");
    vm.send(frame, "End");
}

}  // namespace
}  // namespace zx::table
