// Tables written by another program (a FoxPro table with memos and a
// dBase III table, both from Python's dbf package) and compound indexes
// written byte by byte from the published file layout, with other bit
// widths and two-level trees, read correctly; and changed by us, they stay
// readable the same way.
#include <gtest/gtest.h>

#include <algorithm>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/julian_date.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;
using zx::platform::cp1252ToUtf8;
using zx::platform::utf8ToCp1252;

class FixtureTest : public ::testing::Test {
protected:
    TempFolder dir;
    RddSettings settings;
    TestCompiler compiler;

    // The tables from the other program do not mark an index in their
    // header: the index file is added as scripts add it.
    std::unique_ptr<DbfCdxDriver> open(const std::string& name) {
        auto t = DbfCdxDriver::open(dir / name, {false, false}, settings, &compiler);
        EXPECT_EQ(t->orderCount(), 0);
        t->addOrderBag(fs::path(name).replace_extension(".cdx"));
        t->setOrder(0);
        t->goTop();
        return t;
    }
};

TEST_F(FixtureTest, FoxProTableWithMemosAndIndex) {
    copyFixture(dir, {"clientes.dbf", "clientes.fpt", "clientes.cdx"});
    auto t = open("clientes.dbf");
    ASSERT_EQ(t->recCount(), 4u);
    EXPECT_EQ(t->structure(), (Structure{{"CODIGO", 'C', 6, 0},
                                         {"NOMBRE", 'C', 30, 0},
                                         {"SALDO", 'N', 10, 2},
                                         {"ALTA", 'D', 8, 0},
                                         {"ACTIVO", 'L', 1, 0},
                                         {"NOTAS", 'M', 10, 0}}));
    struct Row {
        const char* codigo;
        const char* nombre;
        double saldo;
        std::int64_t alta;
        bool activo;
        std::string notas;
    };
    const Row rows[] = {
        {"C001", "Peña Ruiz", 1500.25, julianFromYmd(2023, 1, 15), true,
         "Cliente desde 2023.\r\nPaga al contado."},
        {"C002", "Álvarez", -20.5, julianFromYmd(1999, 12, 31), false, ""},
        {"C003", "Zapatería Núñez", 0, 0, true, utf8ToCp1252("Nota con ñ y €")},
        {"C004", "abc", 123456.78, julianFromYmd(2024, 2, 29), false, std::string(300, 'x')},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.codigo);
        ASSERT_FALSE(t->eof());
        EXPECT_EQ(text(*t, "CODIGO"), r.codigo);
        EXPECT_EQ(cp1252ToUtf8(text(*t, "NOMBRE")), r.nombre);
        EXPECT_DOUBLE_EQ(number(*t, "SALDO"), r.saldo);
        EXPECT_EQ(field(*t, "ALTA").asJulian(), r.alta);
        EXPECT_EQ(field(*t, "ACTIVO").asLogical(), r.activo);
        EXPECT_EQ(field(*t, "NOTAS").asText(), r.notas);
        t->skip(1);
    }
    EXPECT_TRUE(t->eof());

    // The index file: four tags, in the order they were written.
    ASSERT_EQ(t->orderCount(), 4);
    EXPECT_EQ(t->orderInfo(1).name, "CODIGO");
    EXPECT_EQ(t->orderInfo(2).keyExpression, "UPPER(NOMBRE)");
    EXPECT_TRUE(t->orderInfo(3).descending);
    EXPECT_EQ(t->orderInfo(3).keyType, 'N');
    EXPECT_EQ(t->orderInfo(4).forExpression, "ACTIVO");

    auto codes = [&](int order) {
        t->setOrder(order);
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip(1)) out.push_back(text(*t, "CODIGO"));
        return out;
    };
    EXPECT_EQ(codes(1), (std::vector<std::string>{"C001", "C002", "C003", "C004"}));
    // Upper-case names in Windows-1252 order: ABC, PEÑA, ZAPATERÍA, ÁLVAREZ.
    EXPECT_EQ(codes(2), (std::vector<std::string>{"C004", "C001", "C003", "C002"}));
    EXPECT_EQ(codes(3), (std::vector<std::string>{"C004", "C001", "C003", "C002"}));
    EXPECT_EQ(codes(4), (std::vector<std::string>{"C001", "C003"}));

    t->setOrder(2);
    EXPECT_TRUE(t->seek(FieldValue::text(utf8ToCp1252("ZAPATERÍA")), false, false));
    EXPECT_EQ(text(*t, "CODIGO"), "C003");
    EXPECT_TRUE(t->seek(FieldValue::text(utf8ToCp1252("Á")), false, false));
    EXPECT_EQ(text(*t, "CODIGO"), "C002");
    t->setOrder(3);
    EXPECT_TRUE(t->seek(FieldValue::number(-20.5), false, false));
    EXPECT_EQ(text(*t, "CODIGO"), "C002");
    EXPECT_FALSE(t->seek(FieldValue::number(1000), true, false));  // next down: 0
    EXPECT_EQ(text(*t, "CODIGO"), "C003");
}

TEST_F(FixtureTest, OurChangesToOutsideFilesStayReadable) {
    copyFixture(dir, {"clientes.dbf", "clientes.fpt", "clientes.cdx"});
    {
        auto t = open("clientes.dbf");
        t->setOrder(1);
        t->append(true);
        put(*t, "CODIGO", FieldValue::text("C000"));
        put(*t, "NOMBRE", FieldValue::text("Nuevo"));
        put(*t, "ACTIVO", FieldValue::logical(true));
        put(*t, "NOTAS", FieldValue::memo("nota nueva"));
        t->goTo(2);
        put(*t, "NOTAS", FieldValue::memo("ahora con texto"));
        t->close();
    }
    auto t = open("clientes.dbf");
    ASSERT_EQ(t->recCount(), 5u);
    t->setOrder(1);
    t->goTop();
    EXPECT_EQ(text(*t, "CODIGO"), "C000");
    EXPECT_EQ(field(*t, "NOTAS").asText(), "nota nueva");
    t->setOrder(4);
    std::vector<std::string> active;
    for (t->goTop(); !t->eof(); t->skip(1)) active.push_back(text(*t, "CODIGO"));
    EXPECT_EQ(active, (std::vector<std::string>{"C000", "C001", "C003"}));
    t->goTo(2);
    EXPECT_EQ(field(*t, "NOTAS").asText(), "ahora con texto");
    t->goTo(1);
    EXPECT_EQ(field(*t, "NOTAS").asText(), "Cliente desde 2023.\r\nPaga al contado.");
}

TEST_F(FixtureTest, DbaseTableWithTwoLevelIndexes) {
    copyFixture(dir, {"numeros.dbf", "numeros.cdx"});
    auto t = open("numeros.dbf");
    ASSERT_EQ(t->recCount(), 300u);
    t->goTo(4);
    EXPECT_EQ(cp1252ToUtf8(text(*t, "NOMBRE")), "avión");
    EXPECT_DOUBLE_EQ(number(*t, "NUM"), 28);

    t->setOrder(t->orderNumber("NUM"));
    EXPECT_EQ(t->keyCount(), 300u);
    std::vector<std::pair<double, std::uint32_t>> got, expected;
    for (std::uint32_t r = 1; r <= 300; ++r) expected.push_back({r * 7 % 1000, r});
    std::sort(expected.begin(), expected.end());
    for (t->goTop(); !t->eof(); t->skip(1)) got.push_back({number(*t, "NUM"), t->recNo()});
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(t->seek(FieldValue::number(994), false, false));
    EXPECT_EQ(t->recNo(), 142u);
    t->goToKey(150);
    EXPECT_EQ(t->keyNo(), 150u);

    t->setOrder(t->orderNumber("NOMBRE"));
    t->goTop();
    EXPECT_EQ(text(*t, "NOMBRE"), "N0009");
    t->goBottom();
    EXPECT_EQ(cp1252ToUtf8(text(*t, "NOMBRE")), "ñandú");
    t->skip(-1);
    EXPECT_EQ(cp1252ToUtf8(text(*t, "NOMBRE")), "Ñu");
    EXPECT_TRUE(t->seek(FieldValue::text("N02"), false, false));
    EXPECT_EQ(text(*t, "NOMBRE"), "N0200");
    // Keys added by us land in the tree written by the other program.
    for (int i = 0; i < 500; ++i) {
        t->append(true);
        put(*t, "NOMBRE", FieldValue::text("M" + std::to_string(1000 + i)));
        put(*t, "NUM", FieldValue::number(i));
    }
    t->close();
    t = open("numeros.dbf");
    t->setOrder(t->orderNumber("NOMBRE"));
    EXPECT_EQ(t->keyCount(), 800u);
    EXPECT_TRUE(t->seek(FieldValue::text("M1499"), false, false));
    EXPECT_EQ(t->recNo(), 800u);
    t->setOrder(t->orderNumber("NUM"));
    EXPECT_TRUE(t->seek(FieldValue::number(499), false, false));
    std::uint32_t n = 0;
    double last = -1;
    for (t->goTop(); !t->eof(); t->skip(1), ++n) {
        EXPECT_LE(last, number(*t, "NUM"));
        last = number(*t, "NUM");
    }
    EXPECT_EQ(n, 800u);
}

// A table our engine wrote before its indexes followed the other drivers
// (free list -1, no key length at 504, two-byte leaf entries) and before new
// files got lower-case extensions: VIEJO.DBF, .CDX, .FPT. Named without an
// extension it is found whatever the case, its production index opens with
// it, and keys added now land in the old trees.
TEST_F(FixtureTest, IndexesAndNamesWeWroteBeforeStayReadable) {
    copyFixture(dir, {"VIEJO.DBF", "VIEJO.CDX", "VIEJO.FPT"});
    // CODIGO is i * 37 % 1000 for records 1..120; the NUM tag holds the
    // ACTIVO records (i % 4 != 0); INVERSO is CODIGO descending.
    auto check = [&](DbfCdxDriver& t, std::uint32_t records) {
        std::vector<std::pair<std::string, std::uint32_t>> codes;
        for (std::uint32_t r = 1; r <= records; ++r) {
            t.setOrder(0);
            t.goTo(r);
            codes.push_back({text(t, "CODIGO"), r});
            if (r <= 120) {
                EXPECT_EQ(text(t, "CODIGO"), std::to_string(1000000 + r * 37 % 1000).substr(1));
            }
        }
        std::sort(codes.begin(), codes.end());
        auto walk = [&](const char* tag) {
            t.setOrder(t.orderNumber(tag));
            std::vector<std::pair<std::string, std::uint32_t>> got;
            for (t.goTop(); !t.eof(); t.skip(1)) got.push_back({text(t, "CODIGO"), t.recNo()});
            return got;
        };
        EXPECT_EQ(walk("CODIGO"), codes);
        EXPECT_EQ(walk("INVERSO"), decltype(codes)(codes.rbegin(), codes.rend()));
        t.setOrder(t.orderNumber("NUM"));
        std::uint32_t active = 0;
        double last = -1e9;
        for (t.goTop(); !t.eof(); t.skip(1), ++active) {
            EXPECT_TRUE(field(t, "ACTIVO").asLogical());
            EXPECT_LE(last, number(t, "NUM"));
            last = number(t, "NUM");
        }
        return active;
    };
    {
        auto t = DbfCdxDriver::open(dir / "VIEJO", {false, false}, settings, &compiler);
        ASSERT_EQ(t->orderCount(), 3);
        EXPECT_EQ(t->recCount(), 120u);
        EXPECT_EQ(check(*t, 120), 90u);
        t->goTo(30);
        EXPECT_EQ(field(*t, "NOTAS").asText(), "nota 30");
        t->setOrder(t->orderNumber("INVERSO"));
        t->goTop();
        EXPECT_EQ(text(*t, "CODIGO"), "000999");
        for (int i = 0; i < 300; ++i) {
            t->append(true);
            put(*t, "CODIGO", FieldValue::text(std::to_string(500000 + i * 13)));
            put(*t, "NUM", FieldValue::number(i % 70 - 30));
            put(*t, "ACTIVO", FieldValue::logical(true));
        }
        t->close();
    }
    auto t = DbfCdxDriver::open(dir / "viejo", {false, false}, settings, &compiler);
    ASSERT_EQ(t->orderCount(), 3);
    EXPECT_EQ(check(*t, 420), 390u);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"VIEJO.CDX", "VIEJO.DBF", "VIEJO.FPT"}));
}

}  // namespace
}  // namespace zx::xbase::rdd
