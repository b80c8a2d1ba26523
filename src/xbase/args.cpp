#include "xbase/args.h"

#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/vm.h"

namespace zx::xbase {

const Value& Args::nilValue() noexcept {
    static const Value nil;
    return nil;
}

std::string_view Args::name() const noexcept {
    return function_ ? std::string_view(function_->name) : std::string_view();
}

Value Args::argsArray() const {
    std::vector<Value> items;
    items.reserve(argv_.size());
    for (const Value& v : argv_) items.push_back(v.deref());
    return Value(Array::of(std::move(items)));
}

void Args::argError(int subCode) { raiseError(gen::Arg, subCode); }

void Args::raiseError(int genCode, int subCode, std::string description, int osCode) {
    ErrorSpec desc;
    desc.genCode = genCode;
    desc.subCode = subCode;
    desc.description = std::move(description);
    desc.operation = std::string(name());
    desc.osCode = osCode;
    desc.hasArgs = true;
    desc.args.reserve(argv_.size());
    for (const Value& v : argv_) desc.args.push_back(v.deref());
    desc.flags = CanSubstitute;
    result_ = raiseSubstitute(vm_, std::move(desc));
}

}  // namespace zx::xbase
