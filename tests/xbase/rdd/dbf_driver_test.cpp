// DBF tables through the driver: creation, records, memos, navigation,
// deleted records and filters.
#include <gtest/gtest.h>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/fpt_file.h"
#include "xbase/rdd/julian_date.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;
using namespace zx::platform::literals;

const Structure kVentas = {
    {"CODIGO", 'C', 6, 0},  {"NOMBRE", 'C', 30, 0}, {"IMPORTE", 'N', 10, 2},
    {"FECHA", 'D', 8, 0},   {"PAGADO", 'L', 1, 0},  {"NOTAS", 'M', 10, 0},
    {"LARGO", 'C', 300, 0},
};

OpenOptions exclusive() { return {false, false}; }
OpenOptions sharedRw() { return {true, false}; }

class DbfDriverTest : public ::testing::Test {
protected:
    TempFolder dir;
    RddSettings settings;
    fs::path path = dir / "ventas.dbf";

    std::unique_ptr<DbfCdxDriver> open(OpenOptions o = exclusive()) {
        return DbfCdxDriver::open(path, o, settings, nullptr);
    }
};

TEST_F(DbfDriverTest, CreateAppendReplaceAndMemoSurviveReopening) {
    DbfCdxDriver::create(path, kVentas);
    const std::string notas(("Línea uno\r\nLínea dos: ñ, €, ü"_w));
    const std::string longer = notas + std::string(" y una línea más larga que la anterior"_w);
    const std::string largo = std::string(280, 'x') + "fin";
    {
        auto t = open();
        EXPECT_TRUE(t->eof());
        EXPECT_TRUE(t->bof());
        EXPECT_EQ(t->recCount(), 0u);
        t->append(true);
        put(*t, "CODIGO", FieldValue::text("A1"));
        put(*t, "NOMBRE", FieldValue::text(std::string("Peña Ruiz"_w)));
        put(*t, "IMPORTE", FieldValue::number(3.14159));
        put(*t, "FECHA", FieldValue::date(julianFromYmd(2024, 2, 29)));
        put(*t, "PAGADO", FieldValue::logical(true));
        put(*t, "NOTAS", FieldValue::memo(notas));
        put(*t, "LARGO", FieldValue::text(largo));
        EXPECT_DOUBLE_EQ(number(*t, "IMPORTE"), 3.14);  // rounded to the field's decimals
        t->append(true);
        put(*t, "CODIGO", FieldValue::text("B2"));
        put(*t, "IMPORTE", FieldValue::number(-2.675));
        t->goTop();
        put(*t, "NOTAS", FieldValue::memo(longer));
        t->close();
    }
    auto t = open(OpenOptions{true, true});
    ASSERT_EQ(t->recCount(), 2u);
    EXPECT_EQ(t->recNo(), 1u);
    EXPECT_EQ(text(*t, "CODIGO"), "A1");
    EXPECT_EQ(text(*t, "NOMBRE"), std::string("Peña Ruiz"_w));
    EXPECT_DOUBLE_EQ(number(*t, "IMPORTE"), 3.14);
    EXPECT_EQ(field(*t, "FECHA").asJulian(), julianFromYmd(2024, 2, 29));
    EXPECT_TRUE(field(*t, "PAGADO").asLogical());
    EXPECT_EQ(field(*t, "NOTAS").asText(), longer);
    EXPECT_EQ(field(*t, "NOTAS").kind(), FieldValue::Kind::Memo);
    EXPECT_EQ(text(*t, "LARGO"), largo);
    EXPECT_EQ(t->fieldInfo(7).length, 300);
    t->skip(1);
    EXPECT_EQ(text(*t, "CODIGO"), "B2");
    EXPECT_DOUBLE_EQ(number(*t, "IMPORTE"), -2.68);
    EXPECT_EQ(field(*t, "FECHA").asJulian(), 0);
    EXPECT_FALSE(field(*t, "PAGADO").asLogical());
    EXPECT_EQ(field(*t, "NOTAS").asText(), "");
    EXPECT_EQ(t->structure(), (Structure{{"CODIGO", 'C', 6, 0},
                                         {"NOMBRE", 'C', 30, 0},
                                         {"IMPORTE", 'N', 10, 2},
                                         {"FECHA", 'D', 8, 0},
                                         {"PAGADO", 'L', 1, 0},
                                         {"NOTAS", 'M', 10, 0},
                                         {"LARGO", 'C', 300, 0}}));
}

TEST_F(DbfDriverTest, FileLayoutIsFoxProLayout) {
    DbfCdxDriver::create(path, kVentas);
    {
        auto t = open();
        t->append(true);
        put(*t, "CODIGO", FieldValue::text("A1"));
        put(*t, "NOTAS", FieldValue::memo("memo"));
        t->append(true);
        t->deleteRecord();
        t->close();
    }
    const std::string b = slurp(path);
    const std::size_t headerLen = 32 + 32 * kVentas.size() + 1;
    const std::size_t recLen = 1 + 6 + 30 + 10 + 8 + 1 + 10 + 300;
    ASSERT_EQ(b.size(), headerLen + 2 * recLen + 1);
    EXPECT_EQ(static_cast<unsigned char>(b[0]), 0xF5);  // FoxPro with memo
    EXPECT_EQ(static_cast<unsigned char>(b[4]), 2);      // record count
    EXPECT_EQ(static_cast<unsigned char>(b[8]) | (static_cast<unsigned char>(b[9]) << 8), headerLen);
    EXPECT_EQ(static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8), recLen);
    EXPECT_EQ(static_cast<unsigned char>(b[29]), 0x03);  // Windows-1252
    EXPECT_EQ(b[headerLen - 1], '\x0D');
    EXPECT_EQ(b.back(), '\x1A');
    EXPECT_EQ(b.substr(32, 6), std::string("CODIGO"));
    // The 300-byte field keeps its high length byte in the decimals byte.
    const std::size_t largo = 32 + 32 * 6;
    EXPECT_EQ(b[largo + 11], 'C');
    EXPECT_EQ(static_cast<unsigned char>(b[largo + 16]), 300 % 256);
    EXPECT_EQ(static_cast<unsigned char>(b[largo + 17]), 300 / 256);
    EXPECT_EQ(b[headerLen], ' ');
    EXPECT_EQ(b[headerLen + recLen], '*');  // deleted flag
    // The memo pointer: ten digits right-aligned, first block after the header.
    EXPECT_EQ(b.substr(headerLen + 1 + 6 + 30 + 10 + 8 + 1, 10), "         8");
    const std::string memo = slurp(dir / "ventas.fpt");
    EXPECT_EQ(memo.substr(8 * 64, 12), std::string("\0\0\0\1\0\0\0\4memo", 12));
}

TEST_F(DbfDriverTest, BadValuesAreRefusedAndChangeNothing) {
    DbfCdxDriver::create(path, kVentas);
    auto t = open();
    t->append(true);
    put(*t, "IMPORTE", FieldValue::number(12.5));
    put(*t, "CODIGO", FieldValue::text("ABC"));
    struct Case {
        const char* field;
        FieldValue value;
        GenCode gen;
    };
    const Case cases[] = {
        {"IMPORTE", FieldValue::number(1e9), GenCode::DataWidth},
        {"IMPORTE", FieldValue::text("12"), GenCode::DataType},
        {"CODIGO", FieldValue::number(1), GenCode::DataType},
        {"FECHA", FieldValue::text("20240101"), GenCode::DataType},
        {"PAGADO", FieldValue::null(), GenCode::DataType},
        {"NOTAS", FieldValue::logical(true), GenCode::DataType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const RddError e = errorOf([&] { put(*t, c.field, c.value); });
        EXPECT_EQ(e.genCode, c.gen);
        EXPECT_EQ(e.operation, c.field);
    }
    EXPECT_DOUBLE_EQ(number(*t, "IMPORTE"), 12.5);
    EXPECT_EQ(text(*t, "CODIGO"), "ABC");
    EXPECT_EQ(errorOf([&] { t->getField(99); }).genCode, GenCode::Argument);
    t->close();
    auto again = open();
    EXPECT_DOUBLE_EQ(number(*again, "IMPORTE"), 12.5);
}

TEST_F(DbfDriverTest, StructureErrorsNameTheField) {
    struct Case {
        Structure fields;
        const char* field;
    };
    const Case cases[] = {
        {{{"1BAD", 'C', 5, 0}}, "1BAD"},
        {{{"DEMASIADOLARGO", 'C', 5, 0}}, "DEMASIADOLARGO"},
        {{{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}, "a"},
        {{{"N", 'N', 5, 4}}, "N"},
        {{{"N", 'N', 25, 0}}, "N"},
        {{{"X", 'Q', 5, 0}}, "X"},
        {{{"C", 'C', 0, 0}}, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const RddError e = errorOf([&] { DbfCdxDriver::create(path, c.fields); });
        EXPECT_EQ(e.genCode, GenCode::Create);
        EXPECT_EQ(e.operation, c.field);
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(errorOf([&] { DbfCdxDriver::create(path, {}); }).genCode, GenCode::Create);
}

TEST_F(DbfDriverTest, CodePageLettersInFieldNames) {
    DbfCdxDriver::create(path, {{std::string("año"_w), 'N', 4, 0}, {"CLI_NOMBRE", 'C', 5, 0}});
    auto t = open();
    EXPECT_EQ(t->fieldInfo(1).name, std::string("AÑO"_w));
    EXPECT_EQ(t->fieldPos("Año"_w), 1);
    EXPECT_EQ(t->fieldPos("cli_nombre"), 2);
    EXPECT_EQ(t->fieldPos("nada"), 0);
}

TEST(FptFile, MemoBlocksAreReusedWhenTheTextFits) {
    TempFolder dir;
    const fs::path p = dir / "m.fpt";
    FptFile::create(p);
    auto m = FptFile::open(p, false, false);
    const std::uint32_t first = m->write(0, "abc");
    EXPECT_EQ(first, 8u);  // 512-byte header in 64-byte blocks
    EXPECT_EQ(m->write(first, "abcdefgh"), first);  // fits in the same block
    EXPECT_EQ(m->read(first), "abcdefgh");
    const std::uint32_t moved = m->write(first, std::string(200, 'z'));
    EXPECT_NE(moved, first);
    EXPECT_EQ(m->read(moved), std::string(200, 'z'));
    EXPECT_EQ(m->write(moved, ""), 0u);
    EXPECT_EQ(m->read(0), "");
    const std::uint32_t next = m->write(0, "otro");
    EXPECT_EQ(next, moved + 4);  // 8 + 200 bytes took four blocks
}

TEST_F(DbfDriverTest, NavigationAtTheEdges) {
    DbfCdxDriver::create(path, {{"N", 'N', 5, 0}});
    auto t = open();
    t->goTop();
    EXPECT_TRUE(t->eof() && t->bof());
    EXPECT_EQ(t->recNo(), 1u);
    t->skip(1);
    EXPECT_TRUE(t->eof());
    t->goBottom();
    EXPECT_TRUE(t->eof() && t->bof());
    put(*t, "N", FieldValue::number(1));  // at the end of the table: nothing to change
    for (int i = 1; i <= 5; ++i) {
        t->append(true);
        put(*t, "N", FieldValue::number(i));
    }
    t->goTop();
    EXPECT_EQ(t->recNo(), 1u);
    EXPECT_FALSE(t->bof());
    t->skip(-1);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 1u);
    t->skip(1);
    EXPECT_FALSE(t->bof());
    EXPECT_EQ(t->recNo(), 2u);
    t->goBottom();
    EXPECT_EQ(t->recNo(), 5u);
    t->skip(1);
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recNo(), 6u);
    EXPECT_DOUBLE_EQ(number(*t, "N"), 0);  // the blank record at the end
    t->skip(-1);
    EXPECT_FALSE(t->eof());
    EXPECT_EQ(t->recNo(), 5u);
    t->goTo(0);
    EXPECT_TRUE(t->eof());
    t->goTo(3);
    EXPECT_EQ(t->recNo(), 3u);
    EXPECT_DOUBLE_EQ(number(*t, "N"), 3);
    t->skip(10);
    EXPECT_TRUE(t->eof());
    t->goTo(3);
    t->skip(-10);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 1u);
}

TEST_F(DbfDriverTest, DeletedRecordsHiddenUnderSetDeleted) {
    DbfCdxDriver::create(path, {{"N", 'N', 5, 0}});
    auto t = open();
    for (int i = 1; i <= 5; ++i) {
        t->append(true);
        put(*t, "N", FieldValue::number(i));
        if (i == 1 || i == 3 || i == 5) t->deleteRecord();
    }
    t->goTo(3);
    EXPECT_TRUE(t->deleted());
    settings.deleted = true;
    std::vector<std::uint32_t> seen;
    for (t->goTop(); !t->eof(); t->skip(1)) seen.push_back(t->recNo());
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 4}));
    t->goBottom();
    EXPECT_EQ(t->recNo(), 4u);
    t->skip(-1);
    EXPECT_EQ(t->recNo(), 2u);
    t->skip(-1);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recNo(), 2u);
    t->goTo(3);  // going to a record by number still reaches it
    EXPECT_EQ(t->recNo(), 3u);
    t->recall();
    t->goTop();
    t->skip(1);
    EXPECT_EQ(t->recNo(), 3u);
    settings.deleted = false;
    t->goTop();
    EXPECT_EQ(t->recNo(), 1u);
}

TEST_F(DbfDriverTest, FilterHidesRecords) {
    DbfCdxDriver::create(path, {{"N", 'N', 5, 0}});
    auto t = open();
    for (int i = 1; i <= 10; ++i) {
        t->append(true);
        put(*t, "N", FieldValue::number(i));
    }
    t->setFilter(conditionFunction([](WorkAreaDriver& a) {
                     return static_cast<int>(number(a, "N")) % 3 == 0;
                 }),
                 "N % 3 == 0");
    EXPECT_EQ(t->filterText(), "N % 3 == 0");
    std::vector<std::uint32_t> seen;
    for (t->goTop(); !t->eof(); t->skip(1)) seen.push_back(t->recNo());
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{3, 6, 9}));
    t->goBottom();
    EXPECT_EQ(t->recNo(), 9u);
    t->clearFilter();
    t->goBottom();
    EXPECT_EQ(t->recNo(), 10u);
}

TEST_F(DbfDriverTest, PackAndZapNeedExclusiveUse) {
    DbfCdxDriver::create(path, {{"N", 'N', 5, 0}, {"M", 'M', 10, 0}});
    {
        auto t = open();
        for (int i = 1; i <= 6; ++i) {
            t->append(true);
            put(*t, "N", FieldValue::number(i));
            put(*t, "M", FieldValue::memo("memo " + std::to_string(i)));
            if (i % 2 == 0) t->deleteRecord();
        }
        t->close();
    }
    {
        auto t = open(sharedRw());
        EXPECT_EQ(errorOf([&] { t->pack(); }).genCode, GenCode::Shared);
        EXPECT_EQ(errorOf([&] { t->zap(); }).genCode, GenCode::Shared);
        EXPECT_EQ(t->recCount(), 6u);
        t->close();
    }
    auto t = open();
    t->pack();
    ASSERT_EQ(t->recCount(), 3u);
    std::vector<double> left;
    for (t->goTop(); !t->eof(); t->skip(1)) {
        left.push_back(number(*t, "N"));
        EXPECT_EQ(field(*t, "M").asText(), "memo " + std::to_string(static_cast<int>(left.back())));
    }
    EXPECT_EQ(left, (std::vector<double>{1, 3, 5}));
    t->zap();
    EXPECT_EQ(t->recCount(), 0u);
    t->goTop();
    EXPECT_TRUE(t->eof());
    t->close();
    EXPECT_EQ(slurp(path).size(), 32u + 64 + 1 + 1);
}

}  // namespace
}  // namespace zx::xbase::rdd
