// Compound indexes: creation, seeking, order, FOR/UNIQUE/DESCENDING tags,
// maintenance as records change, and the files surviving reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/cdx_file.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/julian_date.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;
using namespace zx::platform::literals;

// Names whose byte order in Windows-1252 puts accented capitals after "z".
const char* const kNames[] = {"Zapato", "Árbol", "avión", "Ñu", "abeja", "zorro", "Éter", "ñandú"};

class CdxIndexTest : public ::testing::Test {
protected:
    TempFolder dir;
    RddSettings settings;
    TestCompiler compiler;
    fs::path path = dir / "items.dbf";

    void SetUp() override {
        DbfCdxDriver::create(path, {{"NAME", 'C', 10, 0},
                                    {"NUM", 'N', 8, 2},
                                    {"DAY", 'D', 8, 0},
                                    {"FLAG", 'L', 1, 0}});
    }

    std::unique_ptr<DbfCdxDriver> open(bool shared = false) {
        return DbfCdxDriver::open(path, {shared, false}, settings, &compiler);
    }

    void fill(DbfCdxDriver& t) {
        int i = 0;
        for (const char* n : kNames) {
            t.append(true);
            put(t, "NAME", FieldValue::text(zx::platform::utf8ToCp1252(n)));
            put(t, "NUM", FieldValue::number(i % 2 ? -i * 1.5 : i * 10.25));
            put(t, "DAY", FieldValue::date(julianFromYmd(2020, 1, 1) + i * 40));
            put(t, "FLAG", FieldValue::logical(i % 3 == 0));
            ++i;
        }
    }

    static void createTag(DbfCdxDriver& t, const std::string& tag, const std::string& key,
                          const std::string& forText = {}, bool unique = false,
                          bool descending = false) {
        OrderCreateSpec desc;
        desc.tag = tag;
        desc.keyExpression = key;
        desc.forExpression = forText;
        desc.unique = unique;
        desc.descending = descending;
        t.createOrder(std::move(desc));
    }

    static std::vector<std::string> names(DbfCdxDriver& t) {
        std::vector<std::string> out;
        for (t.goTop(); !t.eof(); t.skip(1)) out.push_back(zx::platform::cp1252ToUtf8(text(t, "NAME")));
        return out;
    }
};

TEST_F(CdxIndexTest, TextKeysFollowWindows1252ByteOrder) {
    auto t = open();
    fill(*t);
    createTag(*t, "NAME", "NAME");
    EXPECT_EQ(t->currentOrder(), 1);
    EXPECT_EQ(names(*t), (std::vector<std::string>{"Zapato", "abeja", "avión", "zorro", "Árbol",
                                                   "Éter", "Ñu", "ñandú"}));
    // Backwards gives the reverse.
    std::vector<std::string> back;
    for (t->goBottom(); !t->bof(); t->skip(-1)) back.push_back(zx::platform::cp1252ToUtf8(text(*t, "NAME")));
    EXPECT_EQ(back.size(), 8u);
    EXPECT_EQ(back.front(), "ñandú");
    EXPECT_EQ(back.back(), "Zapato");
    EXPECT_EQ(t->keyCount(), 8u);
    const OrderInfo info = t->orderInfo(1);
    EXPECT_EQ(info.name, "NAME");
    EXPECT_EQ(info.keyExpression, "NAME");
    EXPECT_EQ(info.keyType, 'C');
    EXPECT_EQ(info.keyLength, 10);
    EXPECT_TRUE(fs::exists(dir / "items.cdx"));
    // The table now says it has a production index.
    EXPECT_EQ(slurp(path)[28] & 1, 1);
}

TEST_F(CdxIndexTest, SeekExactPartialAndSoft) {
    auto t = open();
    fill(*t);
    createTag(*t, "NAME", "NAME");
    struct Case {
        const char* key;
        bool soft;
        bool found;
        const char* at;  // nullptr: end of the table
    };
    const Case cases[] = {
        {"Zapato", false, true, "Zapato"},
        {"Zapato    ", false, true, "Zapato"},  // the whole key, padded
        {"Za", false, true, "Zapato"},          // a shorter text matches the start
        {"a", false, true, "abeja"},            // the first of several
        {"av", false, true, "avión"},
        {"Ñ", false, true, "Ñu"},
        {"b", false, false, nullptr},
        {"b", true, false, "zorro"},            // soft: the next key up
        {"zz", true, false, "Árbol"},
        {"ÿ", true, false, nullptr},            // nothing above: end of the table
        {"Zapatos", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const bool found = t->seek(FieldValue::text(zx::platform::utf8ToCp1252(c.key)), c.soft, false);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(t->found(), c.found);
        if (c.at) {
            ASSERT_FALSE(t->eof());
            EXPECT_EQ(zx::platform::cp1252ToUtf8(text(*t, "NAME")), c.at);
        } else {
            EXPECT_TRUE(t->eof());
        }
    }
    t->skip(-1);
    EXPECT_FALSE(t->found());  // moving clears it
    EXPECT_EQ(errorOf([&] { t->seek(FieldValue::number(1), false, false); }).genCode,
              GenCode::DataType);
    t->setOrder(0);
    EXPECT_EQ(errorOf([&] { t->seek(FieldValue::text("a"), false, false); }).genCode,
              GenCode::NoOrder);
}

TEST_F(CdxIndexTest, NumericDateAndDescendingTags) {
    auto t = open();
    fill(*t);
    createTag(*t, "NUM", "NUM");
    std::vector<double> nums;
    for (t->goTop(); !t->eof(); t->skip(1)) nums.push_back(number(*t, "NUM"));
    EXPECT_TRUE(std::is_sorted(nums.begin(), nums.end()));
    EXPECT_EQ(nums.front(), -10.5);
    EXPECT_TRUE(t->seek(FieldValue::number(20.5), false, false));
    EXPECT_EQ(t->recNo(), 3u);
    EXPECT_FALSE(t->seek(FieldValue::number(20.4), true, false));
    EXPECT_DOUBLE_EQ(number(*t, "NUM"), 20.5);

    createTag(*t, "NUMDESC", "NUM", {}, false, true);
    std::vector<double> desc;
    for (t->goTop(); !t->eof(); t->skip(1)) desc.push_back(number(*t, "NUM"));
    EXPECT_TRUE(std::is_sorted(desc.rbegin(), desc.rend()));
    EXPECT_TRUE(t->orderInfo(t->currentOrder()).descending);
    // Soft seek in a descending order stops at the next key down.
    EXPECT_FALSE(t->seek(FieldValue::number(20.4), true, false));
    EXPECT_DOUBLE_EQ(number(*t, "NUM"), 0);
    EXPECT_TRUE(t->seek(FieldValue::number(41), false, false));
    EXPECT_EQ(t->keyNo(), 2u);
    t->goToKey(8);
    EXPECT_DOUBLE_EQ(number(*t, "NUM"), -10.5);

    createTag(*t, "DAY", "DAY");
    EXPECT_TRUE(t->seek(FieldValue::date(julianFromYmd(2020, 1, 1) + 80), false, false));
    EXPECT_EQ(t->recNo(), 3u);
    EXPECT_EQ(t->orderInfo(t->currentOrder()).keyType, 'D');
    EXPECT_EQ(t->orderCount(), 3);
    EXPECT_EQ(t->orderNumber("numdesc"), 2);
}

// The fields other xBase drivers check before they trust an index file:
// every header (the tag directory's too) has the empty free list 0,
// signature 1, the compact/compound options, the direction, and the
// expression lengths at 504/510 (key) and 506 (FOR); every leaf packs its
// entries in three bytes or more, its bit widths fitting them.
TEST_F(CdxIndexTest, IndexFileFieldsAreThoseOtherDriversCheck) {
    {
        auto t = open();
        for (int i = 0; i < 300; ++i) {
            t->append(true);
            put(*t, "NAME", FieldValue::text("N" + std::to_string(i * 7 % 300)));
            put(*t, "NUM", FieldValue::number(i % 50));
            put(*t, "FLAG", FieldValue::logical(i % 2 == 0));
        }
        createTag(*t, "NAME", "NAME");
        createTag(*t, "NUM", "NUM", "FLAG", true, true);
        t->close();
    }
    const std::string b = slurp(dir / "items.cdx");
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b.at(at)); };
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(byte(at) | (byte(at + 1) << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    struct Header {
        std::size_t at;
        unsigned options;
        std::string key, forText;
        bool descending;
    };
    const std::size_t nameTag = 1536, numTag = b.find("NUM\0FLAG") - 512;
    ASSERT_EQ(b.substr(nameTag + 512, 5), std::string("NAME\0", 5));
    const Header headers[] = {{0, 0xE0, "", "", false},
                              {nameTag, 0x60, "NAME", "", false},
                              {numTag, 0x69, "NUM", "FLAG", true}};
    for (const Header& h : headers) {
        SCOPED_TRACE(h.at);
        EXPECT_EQ(u32(h.at + 4), 0u);  // no free pages
        EXPECT_EQ(byte(h.at + 14), h.options);
        EXPECT_EQ(byte(h.at + 15), 1);
        EXPECT_EQ(u16(h.at + 502), h.descending ? 1u : 0u);
        EXPECT_EQ(u16(h.at + 504), h.key.size() + 1);
        EXPECT_EQ(u16(h.at + 506), h.forText.size() + 1);
        EXPECT_EQ(u16(h.at + 510), h.key.size() + 1);
    }
    // The leaves of the NAME tag, left to right from the root's first child.
    const std::uint32_t root = u32(nameTag);
    ASSERT_EQ(u16(root) & 2u, 0u);  // 300 keys need more than one leaf
    std::uint32_t leaf = 0;  // the first child: big-endian after the key and record number
    for (std::size_t k = 0; k < 4; ++k) leaf = (leaf << 8) | byte(root + 12 + 10 + 4 + k);
    int leaves = 0, keys = 0;
    for (; leaf != 0xFFFFFFFFu; leaf = u32(leaf + 8), ++leaves) {
        SCOPED_TRACE(leaf);
        ASSERT_LT(leaves, 20);
        EXPECT_EQ(u16(leaf) & 2u, 2u);
        const unsigned bits = byte(leaf + 20) + byte(leaf + 21) + byte(leaf + 22);
        EXPECT_GE(byte(leaf + 23), 3);
        EXPECT_EQ(bits, byte(leaf + 23) * 8u);
        EXPECT_EQ(u32(leaf + 14), (1u << byte(leaf + 20)) - 1);  // record number mask
        keys += static_cast<int>(u16(leaf + 2));
    }
    EXPECT_GT(leaves, 1);
    EXPECT_EQ(keys, 300);
}

TEST_F(CdxIndexTest, ForAndUniqueTagsAreMaintained) {
    auto t = open();
    fill(*t);
    createTag(*t, "FLAGGED", "NAME", "FLAG");
    EXPECT_EQ(names(*t), (std::vector<std::string>{"Zapato", "Éter", "Ñu"}));
    EXPECT_EQ(t->keyCount(), 3u);
    EXPECT_EQ(t->orderInfo(1).forExpression, "FLAG");
    // A record that starts meeting the condition joins the order; one that
    // stops leaves it.
    t->setOrder(0);
    t->goTo(2);
    put(*t, "FLAG", FieldValue::logical(true));
    t->goTo(1);
    put(*t, "FLAG", FieldValue::logical(false));
    t->setOrder(1);
    EXPECT_EQ(names(*t), (std::vector<std::string>{"Árbol", "Éter", "Ñu"}));

    createTag(*t, "FIRSTCHR", "NAME", {}, true);
    t->setOrder(0);
    t->goTo(1);
    put(*t, "NAME", FieldValue::text("abeja"));  // now twice
    t->setOrder(t->orderNumber("FIRSTCHR"));
    EXPECT_EQ(t->keyCount(), 7u);  // a unique order keeps one record per key
    EXPECT_TRUE(t->seek(FieldValue::text("abeja"), false, false));
}

TEST_F(CdxIndexTest, KeysFollowAppendReplaceAndReopening) {
    {
        auto t = open();
        fill(*t);
        createTag(*t, "NAME", "UPPER(NAME)");
        createTag(*t, "NUM", "NUM");
        t->setOrder(1);
        t->append(true);
        put(*t, "NAME", FieldValue::text("Mango"));
        put(*t, "NUM", FieldValue::number(5));
        t->goTop();
        EXPECT_TRUE(t->seek(FieldValue::text("MANGO"), false, false));
        put(*t, "NAME", FieldValue::text("Kiwi"));
        EXPECT_FALSE(t->seek(FieldValue::text("MANGO"), false, false));
        EXPECT_TRUE(t->seek(FieldValue::text("KIWI"), false, false));
        EXPECT_EQ(t->recNo(), 9u);
        t->close();
    }
    auto t = open();  // the production index opens with the table, no order taken
    EXPECT_EQ(t->orderCount(), 2);
    EXPECT_EQ(t->currentOrder(), 0);
    EXPECT_EQ(t->orderInfo(1).keyExpression, "UPPER(NAME)");
    t->setOrder(1);
    EXPECT_TRUE(t->seek(FieldValue::text("KIWI"), false, false));
    EXPECT_EQ(t->keyCount(), 9u);
    t->setOrder(2);
    EXPECT_TRUE(t->seek(FieldValue::number(5), false, false));
    EXPECT_EQ(t->recNo(), 9u);
    t->reindex();
    t->setOrder(1);
    EXPECT_EQ(names(*t).front(), "abeja");
    EXPECT_EQ(t->keyCount(), 9u);
}

TEST_F(CdxIndexTest, StaleIndexBesideARecreatedTableStaysShut) {
    {
        auto t = open();
        fill(*t);
        createTag(*t, "NAME", "NAME");
        t->close();
    }
    DbfCdxDriver::create(path, {{"NAME", 'C', 10, 0}, {"NUM", 'N', 8, 2}, {"DAY", 'D', 8, 0},
                                {"FLAG", 'L', 1, 0}});
    ASSERT_TRUE(fs::exists(dir / "items.cdx"));
    auto t = open();
    EXPECT_EQ(t->orderCount(), 0);  // the header of the new table marks no index
    t->append(true);
    put(*t, "NAME", FieldValue::text("nuevo"));
    t->goTop();
    EXPECT_EQ(t->recNo(), 1u);
}

TEST_F(CdxIndexTest, OtherBagsOpenAndClear) {
    auto t = open();
    fill(*t);
    OrderCreateSpec desc;
    desc.bag = "extra";
    desc.keyExpression = "NUM";
    t->createOrder(std::move(desc));
    EXPECT_TRUE(fs::exists(dir / "extra.cdx"));
    EXPECT_EQ(t->orderInfo(1).name, "EXTRA");
    t->clearOrders();
    EXPECT_EQ(t->orderCount(), 0);
    t->addOrderBag("extra");
    EXPECT_EQ(t->orderCount(), 1);
    EXPECT_EQ(t->currentOrder(), 1);  // the first order of a bag added to none
    t->goTop();
    EXPECT_DOUBLE_EQ(number(*t, "NUM"), -10.5);
    EXPECT_EQ(errorOf([&] { t->addOrderBag("missing"); }).genCode, GenCode::Open);
    EXPECT_EQ(errorOf([&] { t->setOrder(5); }).genCode, GenCode::NoOrder);
}

// Many random changes against a model of the order, deep enough for
// several levels of interior nodes and for leaf splits and removals.
TEST_F(CdxIndexTest, RandomChangesKeepTheOrderExact) {
    auto t = open();
    std::mt19937 rng(20240229);
    std::uniform_int_distribution<int> letter(0, 25);
    auto randomName = [&] {
        std::string s;
        const int n = 1 + letter(rng) % 10;
        for (int i = 0; i < n; ++i) s += static_cast<char>('A' + letter(rng) % 6);
        return s;
    };
    std::map<std::uint32_t, std::string> model;
    for (int i = 0; i < 3000; ++i) {
        t->append(true);
        const std::string n = randomName();
        put(*t, "NAME", FieldValue::text(n));
        model[t->recNo()] = n;
    }
    createTag(*t, "NAME", "NAME");
    auto check = [&](DbfCdxDriver& d) {
        std::vector<std::pair<std::string, std::uint32_t>> expected;
        for (auto& [r, n] : model) {
            std::string k = n;
            k.resize(10, ' ');
            expected.push_back({k, r});
        }
        std::sort(expected.begin(), expected.end());
        std::vector<std::pair<std::string, std::uint32_t>> got;
        for (d.goTop(); !d.eof(); d.skip(1)) got.push_back({field(d, "NAME").asText(), d.recNo()});
        ASSERT_EQ(got, expected);
        EXPECT_EQ(d.keyCount(), expected.size());
    };
    check(*t);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 700; ++i) {
            if (rng() % 3 == 0) {
                t->append(true);
            } else {
                t->goTo(1 + rng() % t->recCount());
            }
            const std::string n = rng() % 10 == 0 ? std::string(10, 'Z') : randomName();
            put(*t, "NAME", FieldValue::text(n));
            model[t->recNo()] = n;
        }
        check(*t);
    }
    t->close();
    t = open();
    t->setOrder(1);
    check(*t);
    // Walking backwards gives exactly the reverse.
    std::vector<std::uint32_t> fwd, bwd;
    for (t->goTop(); !t->eof(); t->skip(1)) fwd.push_back(t->recNo());
    for (t->goBottom(); !t->bof(); t->skip(-1)) bwd.push_back(t->recNo());
    std::reverse(bwd.begin(), bwd.end());
    EXPECT_EQ(fwd, bwd);
    // The n-th key and the key number agree.
    t->goToKey(1234);
    EXPECT_EQ(t->keyNo(), 1234u);
    EXPECT_EQ(t->recNo(), fwd[1233]);
}

TEST_F(CdxIndexTest, DeletedRecordsAreSkippedInOrder) {
    auto t = open();
    fill(*t);
    createTag(*t, "NAME", "NAME");
    EXPECT_TRUE(t->seek(FieldValue::text("abeja"), false, false));
    t->deleteRecord();
    settings.deleted = true;
    EXPECT_EQ(names(*t), (std::vector<std::string>{"Zapato", "avión", "zorro", "Árbol", "Éter",
                                                   "Ñu", "ñandú"}));
    EXPECT_FALSE(t->seek(FieldValue::text("abeja"), false, false));
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->seek(FieldValue::text("a"), false, false));
    EXPECT_EQ(zx::platform::cp1252ToUtf8(text(*t, "NAME")), "avión");
}

TEST_F(CdxIndexTest, SharedOpeningsSeeEachOthersKeys) {
    {
        auto t = open();
        fill(*t);
        createTag(*t, "NAME", "NAME");
        t->close();
    }
    auto a = open(true);
    auto b = open(true);
    a->setOrder(1);
    b->setOrder(1);
    EXPECT_EQ(b->keyCount(), 8u);
    a->append(true);
    put(*a, "NAME", FieldValue::text("Higo"));
    a->unlockAll();
    EXPECT_TRUE(b->seek(FieldValue::text("Higo"), false, false));
    EXPECT_EQ(b->recNo(), 9u);
    ASSERT_TRUE(b->lockRecord(9, true));
    put(*b, "NAME", FieldValue::text("Mora"));
    b->unlockAll();
    EXPECT_TRUE(a->seek(FieldValue::text("Mora"), false, false));
    EXPECT_FALSE(a->seek(FieldValue::text("Higo"), false, false));
    EXPECT_EQ(a->keyCount(), 9u);
}

}  // namespace
}  // namespace zx::xbase::rdd
