#include <gtest/gtest.h>

#include "xbase/runtime.h"
#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

TEST(Value, IsSixteenBytesAndCopiesShareBodies) {
    static_assert(sizeof(Value) == 16);
    Value a(std::string_view("hello world"));
    EXPECT_EQ(a.textBody()->refCount(), 1u);
    {
        Value b = a;
        EXPECT_EQ(a.textBody()->refCount(), 2u);
        EXPECT_EQ(b.text(), "hello world");
        Value c = std::move(b);
        EXPECT_TRUE(b.isNil());
        EXPECT_EQ(a.textBody()->refCount(), 2u);
    }
    EXPECT_EQ(a.textBody()->refCount(), 1u);
    Value arr = Value::newArray(3);
    Value alias = arr;
    alias.array().at(2) = Value(7);
    EXPECT_EQ(arr.array().at(2).int64(), 7);  // arrays are shared references
}

TEST(Value, KindsAndTypeLetters) {
    struct Case {
        Value v;
        char letter;
    };
    Case cases[] = {
        {Value(), 'U'},
        {Value(true), 'L'},
        {Value(3), 'N'},
        {Value(2.5), 'N'},
        {Value::date(2451545), 'D'},
        {Value("x"), 'C'},
        {Value::memo("x"), 'M'},
        {Value::newArray(), 'A'},
        {Value(Hash::make()), 'H'},
        {Value(makeRc<Cell>(Value("in"))), 'C'},  // a reference answers for its target
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.typeLetter(), c.letter);
}

TEST(Value, NumbersCarryWidthAndDecimals) {
    Value i(42);
    EXPECT_TRUE(i.isIntegral());
    EXPECT_EQ(i.width(), 10);
    EXPECT_EQ(i.decimals(), 0);
    EXPECT_EQ(Value::integer(12345678901LL).width(), 20);
    Value d = Value::number(3.5, 6, 1);
    EXPECT_FALSE(d.isIntegral());
    EXPECT_EQ(d.width(), 6);
    EXPECT_EQ(d.decimals(), 1);
    EXPECT_EQ(Value::number(4.0, 8, 0).isIntegral(), true);
    EXPECT_EQ(Value(-7.9).int64(), -7);  // truncated toward zero
    EXPECT_EQ(Value(1.0 / 3).decimals(), 2);
}

// A number made from a C++ double has two decimals whatever a program's SET
// DECIMALS says; the setting applies where the program computes a number.
TEST(Value, DoublesDoNotReadTheDecimalsSetting) {
    Vm vm;
    vm.settings().set(setid::Decimals, Value(4));
    EXPECT_EQ(Value(1.0 / 3).decimals(), 2);
    Vm other;
    other.settings().set(setid::Decimals, Value(0));
    EXPECT_EQ(Value(2.5).decimals(), 2);
    EXPECT_EQ(vm.evalMacro("STR(SQRT(2))").text(), "         1.4142");
    EXPECT_EQ(other.evalMacro("STR(SQRT(2))").text(), "         1");
    EXPECT_EQ(vm.evalMacro("BIN2D(D2BIN(2.5))").decimals(), 4);
    EXPECT_EQ(vm.evalMacro("BIN2F(F2BIN(2.5))").decimals(), 4);
    EXPECT_EQ(other.evalMacro("STR(1 / 3 + 0.5)").text(), "         0.8");
}

// EMPTY for C++ callers, one value of each kind.
TEST(Value, EmptyValues) {
    Vm vm;
    const std::pair<Value, bool> cases[] = {
        {Value(), true},
        {Value(false), true},
        {Value(true), false},
        {Value(0), true},
        {Value::numberDec(0.0, 2), true},
        {Value::numberDec(-0.5, 1), false},
        {Value::emptyDate(), true},
        {Value::date(2460000), false},
        {Value(""), true},
        {Value(" \t\r\n "), true},
        {Value("  x "), false},
        {Value::memo("   "), true},
        {Value(Array::make()), true},
        {Value(Array::make(1)), false},
        {Value(Hash::make()), true},
        {vm.compileBlock("{|| NIL}"), false},
    };
    for (const auto& [v, empty] : cases) EXPECT_EQ(isEmptyValue(v), empty) << v.typeLetter();
    auto cell = makeRc<Cell>(Value("lleno"));
    EXPECT_FALSE(isEmptyValue(Value(cell)));  // a reference is its target
}

TEST(Value, SingleAndEmptyTextsAreShared) {
    Value a("x"), b("x"), e1(""), e2("");
    EXPECT_EQ(a.textBody(), b.textBody());
    EXPECT_EQ(e1.textBody(), e2.textBody());
    EXPECT_EQ(e1.text().size(), 0u);
}

TEST(Hash, KeepsInsertionOrderAndFindsByKey) {
    Rc<Hash> h = Hash::make();
    for (int i = 0; i < 100; ++i) h->set(Value("k" + std::to_string(99 - i)), Value(i));
    ASSERT_EQ(h->size(), 100u);
    EXPECT_EQ(h->entry(0).key.text(), "k99");
    EXPECT_EQ(h->get(Value("k0"))->int64(), 99);
    EXPECT_EQ(h->get(Value("K0")), nullptr);  // case-sensitive by default
    h->set(Value("k50"), Value("changed"));
    EXPECT_EQ(h->size(), 100u);
    EXPECT_TRUE(h->remove(Value("k99")));
    EXPECT_EQ(h->entry(0).key.text(), "k98");
    EXPECT_EQ(h->get(Value("k50"))->text(), "changed");
    h->setCaseMatch(false);
    EXPECT_EQ(h->get(Value("K50"))->text(), "changed");
}

TEST(Hash, KeysOfEachTypeAreDistinct) {
    Rc<Hash> h = Hash::make();
    h->set(Value(1), Value("number"));
    h->set(Value("1"), Value("text"));
    h->set(Value::date(2451545), Value("date"));
    h->set(Value(true), Value("logical"));
    h->set(Value(1.0), Value("same number"));
    EXPECT_EQ(h->size(), 4u);
    EXPECT_EQ(h->get(Value(1))->text(), "same number");
    EXPECT_FALSE(Hash::isValidKey(Value::newArray()));
    EXPECT_FALSE(Hash::isValidKey(Value()));
}

TEST(Array, CloneDeepCopiesNestedArrays) {
    Value inner = Value::newArray(1);
    inner.array().at(1) = Value(1);
    Value outer(Array::of({inner, Value("x")}));
    Value copy = cloneDeep(outer);
    copy.array().at(1).array().at(1) = Value(2);
    EXPECT_EQ(inner.array().at(1).int64(), 1);
    // A cycle is not followed for ever.
    outer.array().push(outer);
    Value cyclic = cloneDeep(outer);
    EXPECT_EQ(cyclic.array().size(), 3u);
    outer.array().items().pop_back();  // break the cycle
}

TEST(Value, FreeingDeeplyNestedStructuresDoesNotRecurse) {
    Value chain;
    for (int i = 0; i < 1000000; ++i) {
        Value next = Value::newArray(1);
        next.array().at(1) = std::move(chain);
        chain = std::move(next);
    }
    chain.clear();  // a million levels: freed without a million nested calls
    Rc<Hash> h = Hash::make();
    Value top(h);
    for (int i = 0; i < 100000; ++i) {
        Rc<Hash> inner = Hash::make();
        h->set(Value("next"), Value(inner));
        h = inner;
    }
    top.clear();
    SUCCEED();
}

}  // namespace
}  // namespace zx::xbase
