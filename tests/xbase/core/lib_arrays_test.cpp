// Array functions, with the edge positions (0, negative, beyond the end).
#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;
using libtest::show;

class LibArrays : public ::testing::Test {
protected:
    Vm vm;
};

TEST_F(LibArrays, CreatingAndGrowing) {
    const Case cases[] = {
        {"ARRAY(2)", "{U,U}"},
        {"ARRAY(2, 3)", "{{U,U,U},{U,U,U}}"},
        {"ARRAY(2, 0)", "{{},{}}"},
        {"ARRAY(0)", "{}"},
        {"ARRAY(0, 5)", "{}"},
        {"ARRAY()", "U"},
        {"ARRAY(-1)", "E:2/1131/dimensión del array"},
        {"ARRAY(100000, 100000)", "E:2/1131/dimensión del array"},
        {"ARRAY('a')", "E:1/1123/ARRAY"},
        {"(a := {1, 2}, AADD(a, 3))", "N:3"},
        {"(a := {1, 2}, AADD(a, {9}), a)", "{N:1,N:2,{N:9}}"},
        {"AADD(5, 1)", "E:1/1123/AADD"},
        {"(a := {1, 2, 3}, ASIZE(a, 5))", "{N:1,N:2,N:3,U,U}"},
        {"(a := {1, 2, 3}, ASIZE(a, 1))", "{N:1}"},
        {"(a := {1, 2, 3}, ASIZE(a, 0))", "{}"},
        {"(a := {1, 2, 3}, ASIZE(a, -1))", "{}"},
        {"ASIZE(5, 1)", "E:1/2023/ASIZE"},
        {"ASIZE({}, 'a')", "E:1/2023/ASIZE"},
        {"ATAIL({1, 2})", "N:2"},
        {"ATAIL({})", "U"},
        {"ATAIL(5)", "U"},
    };
    expectCases(vm, cases);
}

TEST_F(LibArrays, DeleteAndInsertAtEdgePositions) {
    const Case cases[] = {
        {"ADEL({1, 2, 3}, 1)", "{N:2,N:3,U}"},
        {"ADEL({1, 2, 3}, 2)", "{N:1,N:3,U}"},
        {"ADEL({1, 2, 3}, 3)", "{N:1,N:2,U}"},
        {"ADEL({1, 2, 3}, 0)", "{N:1,N:2,N:3}"},
        {"ADEL({1, 2, 3}, -1)", "{N:1,N:2,N:3}"},
        {"ADEL({1, 2, 3}, 4)", "{N:1,N:2,N:3}"},
        {"ADEL({1, 2, 3})", "{N:1,N:2,N:3}"},
        {"ADEL({1, 2, 3}, 2, .T.)", "{N:1,N:3}"},
        {"ADEL({}, 1)", "{}"},
        {"ADEL(5, 1)", "U"},
        {"AINS({1, 2, 3}, 1)", "{U,N:1,N:2}"},
        {"AINS({1, 2, 3}, 2)", "{N:1,U,N:2}"},
        {"AINS({1, 2, 3}, 3)", "{N:1,N:2,U}"},
        {"AINS({1, 2, 3}, 0)", "{N:1,N:2,N:3}"},
        {"AINS({1, 2, 3}, -2)", "{N:1,N:2,N:3}"},
        {"AINS({1, 2, 3}, 4)", "{N:1,N:2,N:3}"},
        {"AINS({1, 2, 3}, 1, 9)", "{N:9,N:1,N:2}"},
        {"AINS({1, 2, 3}, 2, 9, .T.)", "{N:1,N:9,N:2,N:3}"},
        {"AINS(5, 1)", "U"},
    };
    expectCases(vm, cases);
}

TEST_F(LibArrays, FillRanges) {
    const Case cases[] = {
        {"AFILL({1, 2, 3}, 0)", "{N:0,N:0,N:0}"},
        {"AFILL({1, 2, 3}, 0, 2)", "{N:1,N:0,N:0}"},
        {"AFILL({1, 2, 3}, 0, 2, 1)", "{N:1,N:0,N:3}"},
        {"AFILL({1, 2, 3}, 0, 3, 99)", "{N:1,N:2,N:0}"},
        {"AFILL({1, 2, 3}, 0, 0)", "{N:0,N:0,N:0}"},
        {"AFILL({1, 2, 3}, 0, -1)", "{N:0,N:0,N:0}"},
        {"AFILL({1, 2, 3}, 0, 4)", "{N:1,N:2,N:3}"},
        {"AFILL({1, 2, 3}, 0, 2, 0)", "{N:1,N:2,N:3}"},
        {"AFILL({1, 2, 3}, 0, 2, -1)", "{N:1,N:2,N:3}"},
        {"AFILL({}, 0)", "{}"},
        {"AFILL(5, 0)", "U"},
    };
    expectCases(vm, cases);
}

TEST_F(LibArrays, Scan) {
    const Case cases[] = {
        {"ASCAN({1, 2, 3}, 2)", "N:2"},
        {"ASCAN({1, 2, 3}, 4)", "N:0"},
        {"ASCAN({1, 2, 3, 2}, 2, 3)", "N:4"},
        {"ASCAN({1, 2, 3}, 2, 0)", "N:2"},
        {"ASCAN({1, 2, 3}, 2, -1)", "N:2"},
        {"ASCAN({1, 2, 3}, 2, 4)", "N:0"},
        {"ASCAN({1, 2, 3}, 3, 1, 2)", "N:0"},
        {"ASCAN({1, 2, 3}, 2, 1, 0)", "N:0"},
        {"ASCAN({1, 2, 3}, 3, 2, 99)", "N:3"},
        {"ASCAN({1, 2, 3}, 2.0)", "N:2"},
        {"ASCAN({'abc', 'ab'}, 'ab')", "N:1"},  // `=` with EXACT OFF: 'abc' = 'ab'
        {"ASCAN({'abc'}, '')", "N:1"},
        {"ASCAN({'ab'}, 'abc')", "N:0"},
        {"ASCAN({'abc', 'ab'}, 'ab', , , .T.)", "N:2"},
        {"ASCAN({1, 'a', NIL}, NIL)", "N:3"},
        {"ASCAN({STOD('20240101'), STOD('20240102')}, STOD('20240102'))", "N:2"},
        {"ASCAN({.F., .T.}, .T.)", "N:2"},
        {"ASCAN({1, 2, 3}, {|x| x > 1})", "N:2"},
        {"ASCAN({1, 2, 3}, {|x, i| i == 3})", "N:3"},
        {"ASCAN({1, 2, 3}, {|x| 'not logical'})", "N:0"},
        {"ASCAN({1, 2, 3}, {|x| x > 1}, 3)", "N:3"},
        {"ASCAN(NIL, 1)", "N:0"},
        {"ASCAN({}, 1)", "N:0"},
    };
    expectCases(vm, cases);
    vm.settings().exact = true;
    EXPECT_EQ(eval(vm, "ASCAN({'abc', 'ab '}, 'ab')"), "N:2");  // trailing blanks do not count
    EXPECT_EQ(eval(vm, "ASCAN({'abc'}, '')"), "N:0");
}

TEST_F(LibArrays, Sort) {
    const Case cases[] = {
        {"ASORT({3, 1, 2})", "{N:1,N:2,N:3}"},
        {"ASORT({3, -1.5, 2, 0})", "{N:-1.5,N:0,N:2,N:3}"},
        {"ASORT({'b', 'a', 'C', 'ab'})", "{C:C,C:a,C:ab,C:b}"},
        {"ASORT({STOD('20240103'), STOD('20240101')})", "{D:20240101,D:20240103}"},
        {"ASORT({.T., .F.})", "{L:.F.,L:.T.}"},
        {"ASORT({3, 1, 2}, , , {|x, y| x > y})", "{N:3,N:2,N:1}"},
        {"ASORT({5, 4, 3, 2, 1}, 2, 3)", "{N:5,N:2,N:3,N:4,N:1}"},
        {"ASORT({5, 4, 3, 2, 1}, 4)", "{N:5,N:4,N:3,N:1,N:2}"},
        {"ASORT({3, 1, 2}, 0)", "{N:1,N:2,N:3}"},
        {"ASORT({3, 1, 2}, -5)", "{N:1,N:2,N:3}"},
        {"ASORT({3, 1, 2}, 9)", "{N:3,N:1,N:2}"},
        {"ASORT({3, 1, 2}, 1, 0)", "{N:3,N:1,N:2}"},
        {"ASORT({3, 1, 2}, 2, 99)", "{N:3,N:1,N:2}"},
        {"ASORT({})", "{}"},
        {"ASORT(5)", "U"},
        // Stable, with and without a block (equal numbers keep their formats' order).
        {"ASORT({2, 1.0, 1, 1.00, 0})", "{N:0,N:1.0,N:1,N:1.00,N:2}"},
        {"ASORT({'b', 'a ', 'a'})", "{C:a,C:a ,C:b}"},
        {"ASORT({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}, , , {|x, y| x[1] < y[1]})",
         "{{N:1,C:b},{N:1,C:d},{N:2,C:a},{N:2,C:c}}"},
        {"ASORT({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}, , , {|x, y| x[1] > y[1]})",
         "{{N:2,C:a},{N:2,C:c},{N:1,C:b},{N:1,C:d}}"},
        // A block answering something else than .T. keeps the order.
        {"ASORT({3, 1, 2}, , , {|x, y| NIL})", "{N:3,N:1,N:2}"},
    };
    expectCases(vm, cases);
}

TEST_F(LibArrays, SortOfMixedTypesOrdersByType) {
    Value a = vm.evalMacro("ASORT({2, 'b', 1, 'a'})");
    EXPECT_EQ(show(a), "{C:a,C:b,N:1,N:2}");
}

// An error raised by the block leaves the array as it was.
TEST_F(LibArrays, SortBlockErrorLosesNothing) {
    Value arr = vm.evalMacro("aData := {5, 'x', 3, 1, 4}");
    EXPECT_THROW(vm.evalMacro("ASORT(aData, , , {|x, y| x < y})"), ErrorSignal);
    EXPECT_EQ(show(arr), "{N:5,C:x,N:3,N:1,N:4}");
    // With an error block substituting .F., the sort completes.
    vm.setErrorBlock(vm.compileBlock("{|e| .F.}"));
    EXPECT_EQ(eval(vm, "LEN(ASORT(aData, , , {|x, y| x < y}))"), "N:5");
}

TEST_F(LibArrays, SortingLargeArraysKeepsEveryElement) {
    Rc<Array> arr = Array::make();
    for (int i = 0; i < 20000; ++i) arr->push(Value((i * 7919) % 20000));
    Value v(arr);
    vm.call("ASORT", {v});
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(arr->at(static_cast<std::size_t>(i + 1)).int64(), i);
}

TEST_F(LibArrays, EvalAndCopy) {
    const Case cases[] = {
        {"(n := 0, AEVAL({1, 2, 3}, {|x, i| n += x * i}), n)", "N:14"},
        {"(n := 0, AEVAL({1, 2, 3}, {|x| n += x}, 2), n)", "N:5"},
        {"(n := 0, AEVAL({1, 2, 3}, {|x| n += x}, 2, 1), n)", "N:2"},
        {"(n := 0, AEVAL({1, 2, 3}, {|x| n += x}, 4), n)", "N:0"},
        {"(n := 0, AEVAL({1, 2, 3}, {|x| n += x}, 0), n)", "N:6"},
        {"AEVAL({1}, {|x| x})", "{N:1}"},
        {"AEVAL(5, {|| NIL})", "E:1/2017/AEVAL"},
        {"AEVAL({}, 5)", "E:1/2017/AEVAL"},
        {"ACOPY({1, 2, 3}, {0, 0, 0, 0})", "{N:1,N:2,N:3,N:0}"},
        {"ACOPY({1, 2, 3}, {0, 0, 0, 0}, 2)", "{N:2,N:3,N:0,N:0}"},
        {"ACOPY({1, 2, 3}, {0, 0, 0, 0}, 1, 2, 3)", "{N:0,N:0,N:1,N:2}"},
        {"ACOPY({1, 2, 3}, {0, 0, 0, 0}, 1, 9, 4)", "{N:0,N:0,N:0,N:1}"},
        {"ACOPY({1, 2, 3}, {0, 0}, 1, 9)", "{N:1,N:2}"},
        {"ACOPY({1, 2, 3}, {0, 0}, 9)", "{N:0,N:0}"},
        {"ACOPY({1, 2, 3}, {0, 0}, 1, 3, 9)", "{N:0,N:0}"},
        {"ACOPY({1, 2, 3}, {0, 0}, 1, 0)", "{N:0,N:0}"},
        {"ACOPY({1, 2, 3}, {0, 0}, 0, 1, 0)", "{N:1,N:0}"},
        {"ACOPY(5, {0})", "U"},
        {"ACOPY({1}, 5)", "U"},
        {"ACOPY('C', {})", "U"},
        {"ACOPY({1}, 'C')", "U"},
        {"(a := {1, 2, 3, 4}, ACOPY(a, a, 1, 3, 2))", "{N:1,N:1,N:2,N:3}"},
        {"(a := {1, {2}}, b := ACLONE(a), b[2][1] := 9, a[2][1])", "N:2"},
        {"(a := {1, {2}}, b := ACOPY(a, {0, 0}), b[2][1] := 9, a[2][1])", "N:9"},
        {"ACLONE({1, {2, {3}}})", "{N:1,{N:2,{N:3}}}"},
        {"ACLONE(5)", "U"},
    };
    expectCases(vm, cases);
}

TEST_F(LibArrays, ScanSeesTheArrayChangedByItsBlock) {
    // The block shrinks the array while it is scanned: no read past the end.
    EXPECT_EQ(eval(vm, "(a := {1, 2, 3, 4}, ASCAN(a, {|x| ASIZE(a, 1), .F.}))"), "N:0");
    EXPECT_EQ(eval(vm, "(a := {1, 2, 3, 4}, AEVAL(a, {|x| ASIZE(a, 2)}), LEN(a))"), "N:2");
}

}  // namespace
}  // namespace zx::xbase
