#include "common/blocks_functions.h"

#include <array>
#include <string>

#include "common/macro_eval.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Value;

namespace {

constexpr std::string_view kParameterHead = "{|oPar1,oPar2,oPar3,oPar4,oPar5|";

std::array<Value, 4> fourOf(std::span<const Value> params) {
    std::array<Value, 4> four;
    for (std::size_t i = 0; i < four.size() && i < params.size(); ++i) four[i] = params[i];
    return four;
}

// A block answering a constant (the defaults of DO).
Value constantBlock(bool answer) {
    return Value(xbase::Block::native([answer](xbase::Vm&, std::span<const Value>) { return Value(answer); },
                                      answer ? "{||.T.}" : "{||.F.}"));
}

Value blockOf(xbase::Vm& vm, const Value& v, bool otherwise) {
    if (v.isNil()) return constantBlock(otherwise);
    if (v.isText()) return bloqueCod(vm, v);
    return v;
}

bool isTrue(const Value& v) { return v.isLogical() && v.logical(); }

Value boundError(xbase::Vm& vm, const Value& list, const Value& position, bool assigning) {
    xbase::ErrorSpec desc;
    desc.genCode = xbase::gen::Bound;
    desc.subCode = assigning ? xbase::sub::BoundAssign : xbase::sub::BoundAccess;
    desc.operation = "array access";
    desc.args = {list, position};
    desc.hasArgs = true;
    desc.flags = xbase::CanSubstitute;
    return xbase::raiseSubstitute(vm, std::move(desc));
}

// ---- script skins ------------------------------------------------------------

void fnRunMacro(xbase::Args& a) {
    const std::array<Value, 4> p{a[2], a[3], a[4], a[5]};
    a.ret(runMacro(a.vm(), a[1], p));
}

void fnGenBlock(xbase::Args& a) {
    const std::array<Value, 4> p{a[2], a[3], a[4], a[5]};
    a.ret(genBlock(a.vm(), a[1], p));
}

void fnBlqParam(xbase::Args& a) { a.ret(blqParam(a[1], a[2], a[3], a[4], a[5])); }
void fnGenLocalBlock(xbase::Args& a) { a.ret(genLocalBlock(a[1], a[2])); }
void fnDo(xbase::Args& a) { a.ret(doLoop(a.vm(), a[1], a[2], a[3])); }
void fnIsBlock(xbase::Args& a) { a.ret(Value(a.isBlock(1))); }

}  // namespace

Value parameterBlock(xbase::Vm& vm, const Value& text) {
    if (!text.isText()) return Value();
    std::string source(kParameterHead);
    source += text.text();
    source += '}';
    return macroEje(vm, Value(source));
}

Value runMacro(xbase::Vm& vm, const Value& text, std::span<const Value> params) {
    const Value block = parameterBlock(vm, text);
    if (block.isNil()) return Value();
    const std::array<Value, 4> four = fourOf(params);
    return vm.eval(block, std::span<const Value>(four.data(), four.size()));
}

Value genBlock(xbase::Vm& vm, const Value& text, std::span<const Value> params) {
    const Value block = parameterBlock(vm, text);
    if (block.isNil()) return Value();
    return Value(xbase::Block::native(
        [block, four = fourOf(params)](xbase::Vm& runner, std::span<const Value>) {
            return runner.eval(block, std::span<const Value>(four.data(), four.size()));
        },
        std::string(text.text())));
}

Value blqParam(const Value& block, const Value& p1, const Value&, const Value& p3, const Value& p4) {
    return Value(xbase::Block::native(
        [block, p1, p3, p4](xbase::Vm& runner, std::span<const Value>) { return runner.eval(block, {p1, p3, p4}); },
        "{||BLQPARAM}"));
}

Value genLocalBlock(const Value& list, const Value& position) {
    return Value(xbase::Block::native(
        [list, position](xbase::Vm& runner, std::span<const Value> args) -> Value {
            const bool assigning = !args.empty();
            if (!list.isArray() || !position.isNumber() || !list.array().inRange(position.int64()))
                return boundError(runner, list, position, assigning);
            Value& entry = list.array().at(static_cast<std::size_t>(position.int64()));
            if (assigning) entry = args[0].deref();
            return entry;
        },
        "{|x|GENLOCALBLOCK}"));
}

Value doLoop(xbase::Vm& vm, const Value& whileCond, const Value& forCond, const Value& action) {
    const Value whileBlock = blockOf(vm, whileCond, false);
    const Value forBlock = blockOf(vm, forCond, true);
    const Value actionBlock = action.isText() ? bloqueCod(vm, action) : action;
    Value last;
    while (isTrue(vm.eval(whileBlock))) {
        if (isTrue(vm.eval(forBlock))) last = vm.eval(actionBlock);
    }
    return last;
}

void registerBlocksFunctions(xbase::Registry& reg) {
    reg.add("RUNMACRO", &fnRunMacro);
    reg.add("GENBLOCK", &fnGenBlock);
    reg.add("BLQPARAM", &fnBlqParam);
    reg.add("GENLOCALBLOCK", &fnGenLocalBlock);
    reg.add("DO", &fnDo);
    reg.add("ISBLOCK", &fnIsBlock);
}

}  // namespace zx::common
