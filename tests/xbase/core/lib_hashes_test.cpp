// Hash functions: building, reading, positions, case matching, defaults.
#include "xbase/core/lib_test_support.h"

namespace zx::xbase {
namespace {

using libtest::Case;
using libtest::eval;
using libtest::expectCases;

class LibHashes : public ::testing::Test {
protected:
    void SetUp() override { vm.evalMacro("h := HB_HASH('a', 1, 'b', 2, 'c', 3)"); }
    Vm vm;
};

TEST_F(LibHashes, BuildingAndReading) {
    const Case cases[] = {
        {"h", "{C:a=>N:1,C:b=>N:2,C:c=>N:3}"},
        {"HB_HASH()", "{}"},
        {"HB_HASH(1, 'x', STOD('20240101'), 'y', .T., 'z')", "{N:1=>C:x,D:20240101=>C:y,L:.T.=>C:z}"},
        {"HB_HASH('a', 1, 'a', 2)", "{C:a=>N:2}"},
        {"HB_HASH('a')", "E:1/1123/HB_HASH"},
        {"HB_HASH({}, 1)", "E:1/1123/HB_HASH"},
        {"HB_HGET(h, 'b')", "N:2"},
        {"HB_HGET(h, 'x')", "E:2/1132/HB_HGET"},
        {"HB_HGET(h, 'B')", "E:2/1132/HB_HGET"},
        {"HB_HGET(5, 'a')", "E:1/1123/HB_HGET"},
        {"HB_HGET(h, NIL)", "E:1/1123/HB_HGET"},
        {"HB_HGETDEF(h, 'x', 0)", "N:0"},
        {"HB_HGETDEF(h, 'a', 0)", "N:1"},
        {"HB_HGETDEF(h, 'x')", "U"},
        {"HB_HHASKEY(h, 'a')", "L:.T."},
        {"HB_HHASKEY(h, 'z')", "L:.F."},
        {"(HB_HHASKEY(h, 'c', @nPos), nPos)", "N:3"},
        {"HB_HHASKEY(h, {})", "E:1/1123/HB_HHASKEY"},
        {"HB_HPOS(h, 'b')", "N:2"},
        {"HB_HPOS(h, 'z')", "N:0"},
        {"HB_HKEYS(h)", "{C:a,C:b,C:c}"},
        {"HB_HVALUES(h)", "{N:1,N:2,N:3}"},
        {"HB_HKEYS(HB_HASH())", "{}"},
        {"HB_HKEYAT(h, 1)", "C:a"},
        {"HB_HKEYAT(h, 0)", "E:2/1132/HB_HKEYAT"},
        {"HB_HKEYAT(h, 4)", "E:2/1132/HB_HKEYAT"},
        {"HB_HVALUEAT(h, 3)", "N:3"},
        {"HB_HVALUEAT(h, -1)", "E:2/1132/HB_HVALUEAT"},
        {"HB_HSCAN(h, 2)", "N:2"},
        {"HB_HSCAN(h, 9)", "N:0"},
        {"HB_HSCAN(h, {|k, v| v > 2})", "N:3"},
        {"(n := '', HB_HEVAL(h, {|k, v, i| n += k + STR(v, 1) + STR(i, 1)}), n)", "C:a11b22c33"},
    };
    expectCases(vm, cases);
}

TEST_F(LibHashes, Changing) {
    const Case cases[] = {
        {"HB_HSET(h, 'd', 4)", "{C:a=>N:1,C:b=>N:2,C:c=>N:3,C:d=>N:4}"},
        {"HB_HSET(h, 'a', 9)", "{C:a=>N:9,C:b=>N:2,C:c=>N:3,C:d=>N:4}"},
        {"HB_HDEL(h, 'b')", "{C:a=>N:9,C:c=>N:3,C:d=>N:4}"},
        {"HB_HDEL(h, 'zz')", "{C:a=>N:9,C:c=>N:3,C:d=>N:4}"},
        {"HB_HDELAT(h, 1)", "{C:c=>N:3,C:d=>N:4}"},
        {"HB_HDELAT(h, 3)", "E:2/1132/HB_HDELAT"},
        {"HB_HVALUEAT(h, 2, 'x')", "C:x"},
        {"h", "{C:c=>N:3,C:d=>C:x}"},
        {"HB_HSET(h, {}, 1)", "E:1/1123/HB_HSET"},
        {"(h2 := HB_HCLONE(HB_HASH('k', {1})), h3 := HB_HCLONE(h2), h3['k'][1] := 5, h2['k'][1])", "N:1"},
        {"HB_HCLEAR(h)", "{}"},
    };
    expectCases(vm, cases);
}

TEST_F(LibHashes, CaseMatchingAndDefaults) {
    const Case cases[] = {
        {"HB_HCASEMATCH(h)", "L:.T."},
        {"HB_HCASEMATCH(h, .F.)", "L:.T."},
        {"HB_HCASEMATCH(h)", "L:.F."},
        {"HB_HGET(h, 'B')", "N:2"},
        {"HB_HPOS(h, 'C')", "N:3"},
        {"HB_HSETCASEMATCH(h, .T.) == h", "L:.T."},
        {"HB_HHASKEY(h, 'B')", "L:.F."},
        {"HB_HCASEMATCH(h, 'x')", "E:1/1123/HB_HCASEMATCH"},
        {"HB_HDEFAULT(h, 0)", "U"},
        {"HB_HGET(h, 'zz')", "N:0"},
        {"HB_HDEFAULT(h)", "N:0"},
        {"(HB_HSETDEFAULT(h, {}), a := HB_HGET(h, 'q'), AADD(a, 1), LEN(HB_HDEFAULT(h)))", "N:0"},
        {"HB_HAUTOADD(h)", "L:.T."},
        {"HB_HAUTOADD(h, .F.)", "L:.T."},
        {"HB_HAUTOADD(h)", "L:.F."},
        {"HB_HSETAUTOADD(h, .T.) == h", "L:.T."},
    };
    expectCases(vm, cases);
}

}  // namespace
}  // namespace zx::xbase
