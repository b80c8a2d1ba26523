// Work areas: numbers, aliases, the current area, drivers behind areas, and
// the record walks (DBEVAL, LOCATE, CONTINUE) over any driver.
#include <gtest/gtest.h>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/record_scan.h"
#include "xbase/rdd/work_areas.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;

// A driver over rows held in memory, standing in for the array table and
// the ODBC work area: only what the interface requires.
class MemoryDriver final : public WorkAreaDriver {
public:
    explicit MemoryDriver(std::vector<double> rows) : rows_(std::move(rows)) {
        info_.name = "VALOR";
        info_.type = 'N';
        info_.length = 10;
        info_.decimals = 2;
        goTop();
    }
    std::string_view driverName() const override { return "MEMORIA"; }
    std::string tableName() const override { return "memoria"; }
    void close() override { closed = true; }
    int fieldCount() const override { return 1; }
    const FieldInfo& fieldInfo(int) const override { return info_; }
    void goTop() override { goTo(1); }
    void goBottom() override { goTo(static_cast<std::uint32_t>(rows_.size())); }
    void goTo(std::uint32_t n) override {
        recno_ = n >= 1 && n <= rows_.size() ? n : static_cast<std::uint32_t>(rows_.size()) + 1;
        found_ = false;
    }
    void skip(std::int64_t n) override {
        const std::int64_t to = static_cast<std::int64_t>(recno_) + n;
        goTo(to < 1 ? 1 : static_cast<std::uint32_t>(to));
    }
    std::uint32_t recNo() override { return recno_; }
    std::uint32_t recCount() override { return static_cast<std::uint32_t>(rows_.size()); }
    bool bof() const override { return false; }
    bool eof() const override { return recno_ > rows_.size(); }
    bool found() const override { return found_; }
    void setFound(bool f) override { found_ = f; }
    FieldValue getField(int) override {
        return eof() ? FieldValue::number(0) : FieldValue::number(rows_[recno_ - 1]);
    }
    void putField(int, const FieldValue& v) override {
        if (!eof()) rows_[recno_ - 1] = v.asNumber();
    }
    void append(bool) override {
        rows_.push_back(0);
        recno_ = static_cast<std::uint32_t>(rows_.size());
    }
    void deleteRecord() override {}
    void recall() override {}
    bool deleted() override { return false; }
    void flush() override {}

    bool closed = false;

private:
    std::vector<double> rows_;
    FieldInfo info_;
    std::uint32_t recno_ = 1;
    bool found_ = false;
};

class WorkAreasTest : public ::testing::Test {
protected:
    TempFolder dir;
    WorkAreas areas;
    TestCompiler compiler;

    void SetUp() override {
        areas.setCompiler(&compiler);
        areas.create("DBFCDX", dir / "clientes", {{"NOMBRE", 'C', 10, 0}, {"SALDO", 'N', 8, 2}});
        areas.create("", dir / "PEDIDOS.DBF", {{"NUM", 'N', 5, 0}});
    }

    UseRequest use(const std::string& file, bool newArea = true, std::string alias = {}) {
        UseRequest r;
        r.newArea = newArea;
        r.file = dir / file;
        r.alias = std::move(alias);
        r.shared = true;
        return r;
    }
};

TEST_F(WorkAreasTest, AreasAliasesAndTheCurrentOne) {
    EXPECT_EQ(areas.current(), 1);
    EXPECT_FALSE(areas.used());
    EXPECT_EQ(areas.use(use("clientes")), 1);
    EXPECT_EQ(areas.alias(), "CLIENTES");
    EXPECT_EQ(areas.driverName(), "DBFCDX");
    EXPECT_EQ(areas.use(use("PEDIDOS.DBF", true, "ped")), 2);
    EXPECT_EQ(areas.current(), 2);
    EXPECT_EQ(areas.alias(2), "PED");
    EXPECT_EQ(areas.areaOf("clientes"), 1);
    EXPECT_EQ(areas.areaOf("Ped"), 2);
    EXPECT_EQ(areas.areaOf("nada"), 0);
    areas.select(7);
    EXPECT_FALSE(areas.used());
    EXPECT_EQ(areas.alias(), "");
    areas.select(0);
    EXPECT_EQ(areas.current(), 3);  // the lowest unused area
    EXPECT_EQ(errorOf([&] { areas.select(256); }).genCode, GenCode::Argument);
    EXPECT_EQ(errorOf([&] { areas.require(9); }).genCode, GenCode::NoTable);
    // Opening in the current area closes what it held.
    areas.select(2);
    EXPECT_EQ(areas.use(use("clientes", false, "otra")), 2);
    EXPECT_EQ(areas.areaOf("ped"), 0);
    EXPECT_EQ(areas.alias(2), "OTRA");
    areas.close(1);
    EXPECT_FALSE(areas.used(1));
    areas.closeAll();
    EXPECT_EQ(areas.lowestFree(), 1);
}

TEST_F(WorkAreasTest, BadAndDuplicateAliasesAreRefused) {
    areas.use(use("clientes"));
    const RddError dup = errorOf([&] { areas.use(use("PEDIDOS.DBF", true, "clientes")); });
    EXPECT_EQ(dup.genCode, GenCode::DupAlias);
    EXPECT_EQ(dup.operation, "CLIENTES");
    EXPECT_FALSE(areas.used(2));  // nothing half-open
    EXPECT_EQ(errorOf([&] { areas.use(use("PEDIDOS.DBF", true, "1abc")); }).genCode,
              GenCode::BadAlias);
    EXPECT_EQ(errorOf([&] { areas.use(use("PEDIDOS.DBF", true, "a-b")); }).genCode,
              GenCode::BadAlias);
    EXPECT_EQ(errorOf([&] { areas.use(use("falta.dbf")); }).genCode, GenCode::Open);
    EXPECT_EQ(errorOf([&] {
                  UseRequest r = use("clientes");
                  r.driver = "DBFNTX";
                  areas.use(r);
              }).genCode,
              GenCode::Unsupported);
    EXPECT_EQ(areas.lowestFree(), 2);
}

TEST_F(WorkAreasTest, AllTwoHundredFiftyFiveAreas) {
    for (int i = 1; i <= WorkAreas::kMaxAreas; ++i)
        ASSERT_EQ(areas.use(use("clientes", true, "A" + std::to_string(i))), i);
    EXPECT_EQ(areas.lowestFree(), 0);
    EXPECT_EQ(errorOf([&] { areas.use(use("clientes", true, "OTRA")); }).genCode, GenCode::Limit);
    EXPECT_EQ(areas.areaOf("A255"), 255);
    areas.closeAll();
    EXPECT_FALSE(areas.used(255));
}

TEST_F(WorkAreasTest, AnotherDriverStandsBehindAnArea) {
    auto memory = std::make_unique<MemoryDriver>(std::vector<double>{5, 15, 25, 35});
    MemoryDriver* raw = memory.get();
    const int area = areas.attach(std::move(memory), "datos", true);
    EXPECT_EQ(areas.driverName(area), "MEMORIA");
    WorkAreaDriver& d = areas.require();
    EXPECT_EQ(d.fieldPos("valor"), 1);
    EXPECT_EQ(d.structure(), (Structure{{"VALOR", 'N', 10, 2}}));
    EXPECT_EQ(errorOf([&] { d.seek(FieldValue::number(1), false, false); }).genCode,
              GenCode::NoOrder);
    EXPECT_EQ(errorOf([&] { d.pack(); }).genCode, GenCode::Unsupported);
    EXPECT_TRUE(d.lockRecord(1, true));
    // The record walks work over it as over a table.
    auto over20 = conditionFunction([](WorkAreaDriver& a) { return number(a, "VALOR") > 20; });
    Scope scope;
    scope.forCondition = over20.get();
    EXPECT_TRUE(locate(d, scope));
    EXPECT_EQ(d.recNo(), 3u);
    EXPECT_TRUE(d.found());
    EXPECT_TRUE(continueLocate(d, *over20));
    EXPECT_EQ(d.recNo(), 4u);
    EXPECT_FALSE(continueLocate(d, *over20));
    EXPECT_TRUE(d.eof());
    double sum = 0;
    EXPECT_EQ(evalRecords(d, [&] { sum += number(d, "VALOR"); }, Scope{}), 4u);
    EXPECT_DOUBLE_EQ(sum, 80);
    areas.close(area);
    EXPECT_FALSE(areas.used(area));
    (void)raw;
}

TEST_F(WorkAreasTest, ScopesOfTheRecordWalks) {
    areas.use(use("PEDIDOS.DBF"));
    WorkAreaDriver& d = areas.require();
    for (int i = 1; i <= 10; ++i) {
        d.append(true);
        put(d, "NUM", FieldValue::number(i));
    }
    d.unlockAll();
    auto collect = [&](const Scope& s) {
        std::vector<int> out;
        evalRecords(d, [&] { out.push_back(static_cast<int>(number(d, "NUM"))); }, s);
        return out;
    };
    auto even = conditionFunction([](WorkAreaDriver& a) { return static_cast<int>(number(a, "NUM")) % 2 == 0; });
    auto below6 = conditionFunction([](WorkAreaDriver& a) { return number(a, "NUM") < 6; });
    Scope all;
    all.forCondition = even.get();
    EXPECT_EQ(collect(all), (std::vector<int>{2, 4, 6, 8, 10}));
    d.goTo(3);
    Scope next;
    next.next = 3;
    EXPECT_EQ(collect(next), (std::vector<int>{3, 4, 5}));
    d.goTo(2);
    Scope whileScope;
    whileScope.whileCondition = below6.get();
    EXPECT_EQ(collect(whileScope), (std::vector<int>{2, 3, 4, 5}));
    d.goTo(8);
    Scope rest;
    rest.rest = true;
    EXPECT_EQ(collect(rest), (std::vector<int>{8, 9, 10}));
    Scope one;
    one.record = 7;
    EXPECT_EQ(collect(one), (std::vector<int>{7}));
    Scope notFound;
    auto never = conditionFunction([](WorkAreaDriver&) { return false; });
    notFound.forCondition = never.get();
    EXPECT_FALSE(locate(d, notFound));
    EXPECT_TRUE(d.eof());
    EXPECT_FALSE(d.found());
    areas.setLocateCondition(std::move(even));
    ASSERT_NE(areas.locateCondition(), nullptr);
}

}  // namespace
}  // namespace zx::xbase::rdd
