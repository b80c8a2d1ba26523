// Damaged tables, memos and indexes end in the engine's error, never in a
// crash, and opening them changes nothing on disk.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "xbase/rdd/fuzz/exercise_tables.h"
#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/dbf_cdx_driver.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;

void putLe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putBe32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

struct Damage {
    const char* name;
    const char* file;  // which file of the clientes fixture is damaged
    std::function<void(std::string&)> apply;
    GenCode expected;
};

// clientes.dbf: header 488 bytes, records of 66 bytes, memo pointer at 56.
// clientes.cdx: tags CODIGO (header 1536, leaf 2560), NOMBRE (3072, 4096),
// SALDO (4608, 5632), ACTIVOS (6144, 7168).
const Damage kDamages[] = {
    {"truncated header", "clientes.dbf", [](std::string& b) { b.resize(10); }, GenCode::Corruption},
    {"header longer than the file", "clientes.dbf",
     [](std::string& b) { b[8] = '\xFF'; b[9] = '\x7F'; }, GenCode::Corruption},
    {"descriptors past the header", "clientes.dbf",
     [](std::string& b) { b[8] = 60; b[9] = 0; }, GenCode::Corruption},
    {"descriptors past the file end", "clientes.dbf", [](std::string& b) { b.resize(100); },
     GenCode::Corruption},
    {"records past the file end", "clientes.dbf", [](std::string& b) { putLe32(b, 4, 1000); },
     GenCode::Corruption},
    {"unknown version", "clientes.dbf", [](std::string& b) { b[0] = 0x04; }, GenCode::Corruption},
    {"unknown field type", "clientes.dbf", [](std::string& b) { b[32 + 11] = 'Q'; },
     GenCode::DataType},
    {"fields longer than the record", "clientes.dbf", [](std::string& b) { b[32 + 32 + 16] = 120; },
     GenCode::Corruption},
    {"memo pointer out of range", "clientes.dbf",
     [](std::string& b) { b.replace(488 + 56, 10, "    999999"); }, GenCode::Corruption},
    {"memo pointer into the header", "clientes.dbf",
     [](std::string& b) { b.replace(488 + 56, 10, "         1"); }, GenCode::Corruption},
    {"memo length past the end", "clientes.fpt", [](std::string& b) { putBe32(b, 512 + 4, 0x7FFFFFF0); },
     GenCode::Corruption},
    {"memo header truncated", "clientes.fpt", [](std::string& b) { b.resize(5); },
     GenCode::Corruption},
    {"memo block size zero", "clientes.fpt", [](std::string& b) { b[6] = b[7] = 0; },
     GenCode::Corruption},
    {"index truncated", "clientes.cdx", [](std::string& b) { b.resize(700); }, GenCode::Corruption},
    {"tag header out of range", "clientes.cdx",
     [](std::string& b) {
         // Directory leaf entries hold the tag header offsets: point one far away.
         b.resize(6144);
     },
     GenCode::Corruption},
    {"leaf count too large", "clientes.cdx", [](std::string& b) { b[2560 + 2] = '\x7F'; },
     GenCode::Corruption},
    {"leaf bit widths impossible", "clientes.cdx", [](std::string& b) { b[2560 + 23] = 0; },
     GenCode::Corruption},
    {"root page out of range", "clientes.cdx", [](std::string& b) { putLe32(b, 1536, 0x00FFFE00); },
     GenCode::Corruption},
    {"root page not on a page boundary", "clientes.cdx",
     [](std::string& b) { putLe32(b, 1536, 2561); }, GenCode::Corruption},
    {"node attributes impossible", "clientes.cdx", [](std::string& b) { b[4096] = 9; },
     GenCode::Corruption},
    {"key length zero", "clientes.cdx", [](std::string& b) { b[3072 + 12] = 0; b[3072 + 13] = 0; },
     GenCode::Corruption},
};

class CorruptInputTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CorruptInputTest, GivesTheEngineErrorAndChangesNothing) {
    const Damage& d = GetParam();
    TempFolder dir;
    copyFixture(dir, {"clientes.dbf", "clientes.fpt", "clientes.cdx"});
    std::string bytes = slurp(dir / d.file);
    d.apply(bytes);
    writeBytes(dir / d.file, bytes);
    const std::string dbfBefore = slurp(dir / "clientes.dbf");
    const std::string fptBefore = slurp(dir / "clientes.fpt");
    const std::string cdxBefore = slurp(dir / "clientes.cdx");

    RddSettings settings;
    TestCompiler compiler;
    const RddError e = errorOf([&] {
        auto t = DbfCdxDriver::open(dir / "clientes.dbf", {true, false}, settings, &compiler);
        t->addOrderBag(dir / "clientes.cdx");
        walkAll(*t, false);
        for (int o = 1; o <= t->orderCount(); ++o) {
            t->setOrder(o);
            walkAll(*t, false);
            walkAll(*t, true);
        }
    });
    EXPECT_EQ(e.genCode, d.expected) << e.what();
    EXPECT_FALSE(e.fileName.empty());
    EXPECT_EQ(slurp(dir / "clientes.dbf"), dbfBefore);
    EXPECT_EQ(slurp(dir / "clientes.fpt"), fptBefore);
    EXPECT_EQ(slurp(dir / "clientes.cdx"), cdxBefore);
}

INSTANTIATE_TEST_SUITE_P(Damages, CorruptInputTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(CorruptInput, BadMemoLeavesTheOtherFieldsReadable) {
    TempFolder dir;
    copyFixture(dir, {"clientes.dbf", "clientes.fpt"});
    std::string b = slurp(dir / "clientes.dbf");
    b.replace(488 + 56, 10, "    999999");
    writeBytes(dir / "clientes.dbf", b);
    RddSettings settings;
    auto t = DbfCdxDriver::open(dir / "clientes.dbf", {false, false}, settings, nullptr);
    EXPECT_EQ(text(*t, "CODIGO"), "C001");
    EXPECT_EQ(errorOf([&] { field(*t, "NOTAS"); }).subCode, SubCode::CorruptMemo);
    EXPECT_DOUBLE_EQ(number(*t, "SALDO"), 1500.25);
    t->skip(1);
    EXPECT_EQ(text(*t, "CODIGO"), "C002");
}

TEST(CorruptInput, LoopingSiblingLinksEndInAnError) {
    TempFolder dir;
    copyFixture(dir, {"numeros.dbf", "numeros.cdx"});
    // numeros.cdx: tag NUM has leaves of 40 keys chained left to right; make
    // the second leaf's right link point back at the first leaf.
    std::string b = slurp(dir / "numeros.cdx");
    const std::uint32_t numHeader = 1536;
    const std::uint32_t firstLeaf = numHeader + 1024;
    const std::uint32_t secondLeaf = firstLeaf + 512;
    putLe32(b, secondLeaf + 8, firstLeaf);
    writeBytes(dir / "numeros.cdx", b);
    RddSettings settings;
    TestCompiler compiler;
    auto t = DbfCdxDriver::open(dir / "numeros.dbf", {false, false}, settings, &compiler);
    t->addOrderBag(dir / "numeros.cdx");
    t->setOrder(t->orderNumber("NUM"));
    const RddError e = errorOf([&] { walkAll(*t, false); });
    EXPECT_EQ(e.genCode, GenCode::Corruption);
    EXPECT_EQ(errorOf([&] { t->keyCount(); }).genCode, GenCode::Corruption);
}

// Garbage over a leaf of an order: the walk meets the damage once, gets the
// engine's error once, and ends at EOF (forward) or BOF (backward); later
// walks in that order end at once without another error.
TEST(CorruptInput, DamagedOrderReportsOnceAndTheWalkEnds) {
    TempFolder dir;
    copyFixture(dir, {"numeros.dbf", "numeros.cdx"});
    std::string b = slurp(dir / "numeros.cdx");
    const std::uint32_t secondLeaf = 1536 + 1024 + 512;
    for (std::uint32_t i = 0; i < 512; ++i) b[secondLeaf + i] = static_cast<char>(0xA5 ^ (i * 37));
    writeBytes(dir / "numeros.cdx", b);
    RddSettings settings;
    TestCompiler compiler;
    auto t = DbfCdxDriver::open(dir / "numeros.dbf", {false, false}, settings, &compiler);
    t->addOrderBag(dir / "numeros.cdx");
    t->setOrder(t->orderNumber("NUM"));
    const auto guarded = [](auto&& move) {
        try {
            move();
            return 0;
        } catch (const RddError& e) {
            EXPECT_EQ(e.genCode, GenCode::Corruption);
            return 1;
        }
    };
    const int limit = static_cast<int>(t->recCount()) + 16;
    int errors = guarded([&] { t->goTop(); });
    int steps = 0;
    while (!t->eof() && steps++ < limit) errors += guarded([&] { t->skip(1); });
    EXPECT_TRUE(t->eof());
    EXPECT_LT(steps, limit);
    EXPECT_EQ(errors, 1);
    // Later walks in the damaged order end at once, silently.
    errors = guarded([&] { t->goBottom(); });
    steps = 0;
    while (!t->bof() && steps++ < limit) errors += guarded([&] { t->skip(-1); });
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(guarded([&] { t->skip(1); }), 0);
    EXPECT_TRUE(t->eof());
    // The table in its natural order is whole.
    t->setOrder(0);
    int records = 0;
    for (t->goTop(); !t->eof(); t->skip(1)) ++records;
    EXPECT_EQ(records, static_cast<int>(t->recCount()));
}

// Seeded random damage to every file of two fixtures: the engine either
// copes or answers with its error, and every walk ends.
TEST(CorruptInput, RandomDamageNeverCrashes) {
    const char* const tables[][3] = {{"clientes.dbf", "clientes.fpt", "clientes.cdx"},
                                     {"numeros.dbf", "numeros.cdx", nullptr}};
    std::mt19937 rng(0x5EED);
    int refused = 0, usable = 0;
    for (int round = 0; round < 600; ++round) {
        const auto& files = tables[round % 2];
        const int count = files[2] ? 3 : 2;
        TempFolder dir;
        for (int i = 0; i < count; ++i) fs::copy_file(dataFile(files[i]), dir / files[i]);
        const std::string victim = files[rng() % count];
        std::string b = slurp(dir / victim);
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            // Damage the structural parts more often than the data.
            const std::size_t span = rng() % 2 ? std::min<std::size_t>(b.size(), 1100) : b.size();
            b[rng() % span] = static_cast<char>(rng());
        }
        if (rng() % 10 == 0) b.resize(rng() % b.size());
        writeBytes(dir / victim, b);
        SCOPED_TRACE("round " + std::to_string(round) + " " + victim);
        (exerciseTables(dir / files[0]) ? usable : refused)++;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(usable, 0);
}

}  // namespace
}  // namespace zx::xbase::rdd
