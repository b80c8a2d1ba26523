#include "xbase/error.h"

#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

// Answers to the same error more often than this are a handler that keeps
// asking to retry something that never succeeds.
constexpr int kMaxTries = 1000;

struct HandlerDepth {
    explicit HandlerDepth(Vm& vm) : vm(vm) { vm.adjustErrorHandlerDepth(1); }
    ~HandlerDepth() { vm.adjustErrorHandlerDepth(-1); }
    Vm& vm;
};

}  // namespace

Value makeErrorObject(Vm& vm, const ErrorSpec& desc) {
    Class* cls = vm.errorClass();
    Rc<Object> obj = cls->instantiate();
    auto& s = obj->slots();
    s[errslot::GenCode] = Value(desc.genCode);
    s[errslot::SubCode] = Value(desc.subCode);
    s[errslot::SubSystem] = Value(desc.subSystem);
    s[errslot::Severity] = Value(desc.severity);
    s[errslot::Description] = Value(desc.description.empty() ? errorDescription(desc.genCode)
                                                             : std::string_view(desc.description));
    s[errslot::Operation] = Value(desc.operation);
    s[errslot::FileName] = Value(desc.fileName);
    s[errslot::OsCode] = Value(desc.osCode);
    if (desc.hasArgs || !desc.args.empty()) {
        std::vector<Value> args;
        args.reserve(desc.args.size());
        for (const Value& a : desc.args) args.push_back(a);  // by-reference ones stay references
        s[errslot::Args] = Value(Array::of(std::move(args)));
    }
    s[errslot::CanRetry] = Value((desc.flags & CanRetry) != 0);
    s[errslot::CanDefault] = Value((desc.flags & CanDefault) != 0);
    s[errslot::CanSubstitute] = Value((desc.flags & CanSubstitute) != 0);
    s[errslot::Tries] = Value(0);
    return Value(obj);
}

bool isErrorObject(const Value& v) noexcept {
    if (!v.isObject()) return false;
    for (const Class* c = &v.object().cls(); c; c = c->parent())
        if (c->symbol()->name == "ERROR") return true;
    return false;
}

// ---- ErrorView ------------------------------------------------------------

const Value& ErrorView::member(int index) const {
    if (!obj_.isObject() || obj_.object().slotCount() <= static_cast<std::size_t>(index)) return Args::nilValue();
    return obj_.object().slot(index);
}

namespace {
int asInt(const Value& v) { return v.isNumber() ? static_cast<int>(v.int64()) : 0; }
}  // namespace

int ErrorView::genCode() const { return asInt(member(errslot::GenCode)); }
int ErrorView::subCode() const { return asInt(member(errslot::SubCode)); }
int ErrorView::osCode() const { return asInt(member(errslot::OsCode)); }
int ErrorView::severity() const { return asInt(member(errslot::Severity)); }
int ErrorView::tries() const { return asInt(member(errslot::Tries)); }
std::string_view ErrorView::subSystem() const { return member(errslot::SubSystem).text(); }
std::string_view ErrorView::description() const { return member(errslot::Description).text(); }
std::string_view ErrorView::operation() const { return member(errslot::Operation).text(); }
std::string_view ErrorView::fileName() const { return member(errslot::FileName).text(); }
const Value& ErrorView::args() const { return member(errslot::Args); }
const Value& ErrorView::cargo() const { return member(errslot::Cargo); }
bool ErrorView::canRetry() const { return member(errslot::CanRetry).logical(); }
bool ErrorView::canDefault() const { return member(errslot::CanDefault).logical(); }
bool ErrorView::canSubstitute() const { return member(errslot::CanSubstitute).logical(); }

void ErrorView::setTries(int n) {
    if (obj_.isObject() && obj_.object().slotCount() > static_cast<std::size_t>(errslot::Tries))
        obj_.object().slot(errslot::Tries) = Value(n);
}

std::string ErrorView::summary() const {
    std::string s = std::to_string(genCode());
    s += '|';
    s += std::to_string(subCode());
    s += '|';
    s += description();
    s += '|';
    s += operation();
    return s;
}

std::string ErrorView::headline(std::string_view warningWord) const {
    std::string out;
    if (osCode() != 0) out = "(DOS Error " + std::to_string(osCode()) + ") ";
    else out = severity() > sev::Warning ? std::string("Error ") : std::string(warningWord);
    out += subSystem().empty() ? std::string_view("???") : subSystem();
    out += subCode() != 0 ? "/" + std::to_string(subCode()) : std::string("/???");
    if (!description().empty()) {
        out += "  ";
        out += description();
    }
    if (!fileName().empty()) {
        out += ": ";
        out += fileName();
    } else if (!operation().empty()) {
        out += ": ";
        out += operation();
    }
    return out;
}

// ---- signals --------------------------------------------------------------

ErrorSignal::ErrorSignal(Value error) : error_(std::move(error)) {
    ErrorView v(error_);
    what_ = std::string(v.subSystem()) + "/" + std::to_string(v.subCode()) + " " + std::string(v.description());
    if (!v.operation().empty()) what_ += ": " + std::string(v.operation());
}

// ---- raising ---------------------------------------------------------------

ErrorOutcome launchError(Vm& vm, const Value& error) {
    ErrorView view(error);
    int tries = view.tries() + 1;
    view.setTries(tries);
    Value handler = vm.errorBlock();
    if (!handler.isBlock() || tries > kMaxTries)
        throw ErrorSignal(error);
    Value answer;
    {
        HandlerDepth depth(vm);
        Value arg = error;
        answer = vm.eval(handler, std::span<const Value>(&arg, 1));
    }
    if (answer.isLogical()) {
        if (answer.logical() && view.canRetry()) return ErrorOutcome{ErrorOutcome::Retry, Value()};
        if (!answer.logical() && view.canDefault()) return ErrorOutcome{ErrorOutcome::Default, Value()};
    }
    if (view.canSubstitute()) return ErrorOutcome{ErrorOutcome::Substitute, std::move(answer)};
    throw ErrorSignal(error);
}

Value raiseOperandError(Vm& vm, int genCode, int subCode, std::string_view operation, std::vector<Value> operands) {
    ErrorSpec desc;
    desc.genCode = genCode;
    desc.subCode = subCode;
    desc.operation = std::string(operation);
    desc.args = std::move(operands);
    desc.hasArgs = true;
    desc.flags = CanSubstitute;
    return raiseSubstitute(vm, std::move(desc));
}

Value raiseSubstitute(Vm& vm, ErrorSpec desc) {
    desc.flags |= CanSubstitute;
    Value error = makeErrorObject(vm, desc);
    ErrorOutcome out = launchError(vm, error);
    return out.action == ErrorOutcome::Substitute ? std::move(out.value) : Value();
}

bool raiseRetry(Vm& vm, const ErrorSpec& desc, Value& error) {
    if (!isErrorObject(error)) error = makeErrorObject(vm, desc);
    ErrorOutcome out = launchError(vm, error);
    return out.action == ErrorOutcome::Retry;
}

bool raiseRetry(Vm& vm, ErrorSpec desc) {
    Value error;
    return raiseRetry(vm, desc, error);
}

void raiseFatal(Vm& vm, ErrorSpec desc) {
    desc.flags = 0;
    Value error = makeErrorObject(vm, desc);
    launchError(vm, error);
    throw ErrorSignal(error);
}

std::vector<Value> errorArgs(std::initializer_list<const Value*> values) {
    std::vector<Value> out;
    out.reserve(values.size());
    for (const Value* v : values) out.push_back(v ? v->deref() : Value());
    return out;
}

namespace detail {
SequenceMark::SequenceMark(Vm& v) noexcept : vm(v), depth(v.depth()), frames(v.callStack().size()) {}
void checkSequenceMark(const SequenceMark&) noexcept {}
}  // namespace detail

const Value& breakingErrorBlock() {
    thread_local const Value block(Block::native(
        [](Vm&, std::span<const Value> args) -> Value { throw BreakSignal(args.empty() ? Value() : args[0]); },
        "{|e| Break(e)}"));
    return block;
}

ErrorBlockScope::ErrorBlockScope(Vm& vm, const Value& block) : vm_(vm), previous_(vm.setErrorBlock(block)) {}

ErrorBlockScope::~ErrorBlockScope() { vm_.setErrorBlock(std::move(previous_)); }

}  // namespace zx::xbase
