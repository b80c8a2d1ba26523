#include "xbase/rdd/table_runtime.h"

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/settings.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"

namespace zx::xbase {

using namespace zx::platform::literals;
namespace rd = zx::xbase::rdd;

namespace {

// Answers a block's value as an engine value.
class BlockKey final : public rd::KeyEvaluator {
public:
    BlockKey(TableRuntime& rt, Value block) : rt_(rt), block_(std::move(block)) {}
    rd::FieldValue evaluate(rd::WorkAreaDriver& area) override {
        TableRuntime::Evaluating scope(rt_, area);
        return TableRuntime::fromValue(rt_.vm().eval(block_));
    }

private:
    TableRuntime& rt_;
    Value block_;
};

class BlockCondition final : public rd::Condition {
public:
    BlockCondition(TableRuntime& rt, Value block) : rt_(rt), block_(std::move(block)) {}
    bool evaluate(rd::WorkAreaDriver& area) override {
        TableRuntime::Evaluating scope(rt_, area);
        const Value v = rt_.vm().eval(block_);
        if (!v.isLogical())
            throw rd::RddError(rd::GenCode::DataType, rd::SubCode::DataType,
                               std::string(rd::describe(rd::GenCode::DataType)), area.tableName(),
                               0, std::string(block_.block().source()));
        return v.logical();
    }

private:
    TableRuntime& rt_;
    Value block_;
};

Value compiledBlock(Vm& vm, std::string_view text) {
    Value b = vm.compileBlock(text);
    if (!b.isBlock())
        throw rd::RddError(rd::GenCode::Argument, rd::SubCode::BadArgument,
                           std::string(rd::describe(rd::GenCode::Argument)), {}, 0,
                           std::string(text));
    return b;
}

std::string areaText(const Value& area) {
    if (area.isNumber()) return numberText(area);
    return std::string(area.text());
}

}  // namespace

TableRuntime::TableRuntime(Vm& vm) : vm_(vm) {
    areas_.setCompiler(this);
    syncSettings();
    vm_.setFieldHook(this);
    registerFunctions();
}

TableRuntime::~TableRuntime() {
    try {
        areas_.closeAll();
    } catch (...) {
        // Closing at the end cannot report any more.
    }
    for (const auto& name : registered_) vm_.registry().remove(name);
    if (&vm_.fieldHook() == this) vm_.setFieldHook(nullptr);
}

void TableRuntime::syncSettings() {
    const Settings& s = vm_.settings();
    rd::RddSettings& r = areas_.settings();
    r.deleted = s.deleted;
    r.softSeek = s.softSeek;
    r.exclusive = s.exclusive;
    const Value autoOpen = s.get(setid::AutoOpen);
    r.autoOpen = autoOpen.isLogical() ? autoOpen.logical() : true;
}

rd::WorkAreaDriver* TableRuntime::current() {
    return evaluating_ ? evaluating_ : areas_.driver();
}

rd::WorkAreaDriver* TableRuntime::areaDriver(const Value& area, int* number) {
    int n = 0;
    if (area.isNumber()) {
        const std::int64_t v = area.int64();
        n = v >= 1 && v <= rd::WorkAreas::kMaxAreas ? static_cast<int>(v) : 0;
    } else if (area.isText()) {
        n = areas_.areaOf(area.text());
    }
    if (number) *number = n;
    return n ? areas_.driver(n) : nullptr;
}

std::filesystem::path TableRuntime::resolveFile(std::string_view text) const {
    std::string_view t = text;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    const Value def = vm_.settings().get(setid::Default);
    std::filesystem::path base;
    if (def.isText() && !def.text().empty()) base = zx::platform::resolvePath(def.text());
    return zx::platform::resolvePath(t, base);
}

void TableRuntime::updateLookup() {
    bool any = evaluating_ != nullptr;
    for (int i = 1; !any && i <= rd::WorkAreas::kMaxAreas; ++i) any = areas_.used(i);
    vm_.setFieldLookupActive(any);
}

Value TableRuntime::toValue(const rd::FieldValue& v, const rd::FieldInfo& f) const {
    switch (v.kind()) {
        case rd::FieldValue::Kind::Text: return Value(std::string_view(v.asText()));
        case rd::FieldValue::Kind::Memo: return Value::memo(v.asText());
        case rd::FieldValue::Kind::Number:
            if (f.type == 'N' || f.type == 'F') {
                const int width = f.decimals > 0 ? f.length - f.decimals - 1 : f.length;
                return Value::number(v.asNumber(), width > 0 ? width : 1, f.decimals);
            }
            if (f.type == 'I') return Value::integer(static_cast<std::int64_t>(v.asNumber()));
            if (f.type == 'Y') return Value::numberDec(v.asNumber(), 4);
            return Value::numberDec(v.asNumber(), f.decimals);
        case rd::FieldValue::Kind::Date: return Value::date(static_cast<std::int32_t>(v.asJulian()));
        case rd::FieldValue::Kind::Logical: return Value(v.asLogical());
        case rd::FieldValue::Kind::Null: break;
    }
    return Value();
}

rd::FieldValue TableRuntime::fromValue(const Value& v) {
    switch (v.kind()) {
        case Kind::Text: return rd::FieldValue::text(std::string(v.text()));
        case Kind::Memo: return rd::FieldValue::memo(std::string(v.text()));
        case Kind::Number: return rd::FieldValue::number(v.num());
        case Kind::Date: return rd::FieldValue::date(v.julian());
        case Kind::Logical: return rd::FieldValue::logical(v.logical());
        default: return rd::FieldValue::null();
    }
}

bool TableRuntime::handleError(const rd::RddError& e, std::string_view operation, Value& error) {
    ErrorSpec desc;
    desc.genCode = static_cast<int>(e.genCode);
    desc.subCode = static_cast<int>(e.subCode);
    desc.subSystem = std::string(areas_.settings().defaultDriver);
    desc.description = e.description;
    desc.fileName = e.fileName;
    desc.osCode = e.osCode;
    desc.operation = e.operation.empty() ? std::string(operation) : e.operation;
    desc.flags = CanDefault | (e.canRetry ? CanRetry : 0u);
    if (raiseRetry(vm_, desc, error)) return true;
    const bool shared = e.genCode == rd::GenCode::Open &&
                        (e.osCode == rd::kOsSharingViolation || e.osCode == rd::kOsAccessDenied);
    if (shared || e.genCode == rd::GenCode::AppendLock) netErr_ = true;
    return false;
}

Value TableRuntime::noTable(std::string_view operation) {
    ErrorSpec desc;
    desc.genCode = gen::NoTable;
    desc.subCode = 2001;
    desc.subSystem = "DBCMD";
    desc.operation = std::string(operation);
    desc.flags = CanSubstitute;
    return raiseSubstitute(vm_, std::move(desc));
}

Value TableRuntime::noVariable(Symbol& name) {
    ErrorSpec desc;
    desc.genCode = gen::NoVar;
    desc.subCode = sub::UndefinedVariable;
    desc.operation = name.name;
    return raiseSubstitute(vm_, std::move(desc));
}

Value TableRuntime::noAlias(const Value& area) {
    ErrorSpec desc;
    desc.genCode = gen::NoAlias;
    desc.subCode = sub::NoAlias;
    desc.operation = areaText(area);
    return raiseSubstitute(vm_, std::move(desc));
}

// ---- field lookup ----------------------------------------------------------

void TableRuntime::forgetDrivers() { updateLookup(); }

int TableRuntime::fieldPosition(rd::WorkAreaDriver& d, Symbol& name) {
    // Serials are never reused, so positions cached for a closed table never
    // match a new one that happens to live at the same address.
    const std::uint64_t id = d.serial();
    if (name.fieldHookStamp == 1 && (static_cast<std::uint64_t>(name.fieldHookData) >> 32) == id)
        return static_cast<int>(name.fieldHookData & 0xFFFFFFFFu) - 1;
    const int pos = d.fieldPos(name.name);
    name.fieldHookData = static_cast<std::uintptr_t>((id << 32) | static_cast<std::uint32_t>(pos + 1));
    name.fieldHookStamp = 1;
    return pos;
}

Value TableRuntime::readFieldOf(rd::WorkAreaDriver& d, int pos) {
    return guard(d.fieldInfo(pos).name, [&] { return toValue(d.getField(pos), d.fieldInfo(pos)); });
}

void TableRuntime::writeFieldOf(rd::WorkAreaDriver& d, int pos, const Value& v, std::string_view name) {
    syncSettings();
    guard(name, [&] {
        d.putField(pos, fromValue(v));
        return Value();
    });
}

bool TableRuntime::readField(Vm&, Symbol& name, Value& out) {
    rd::WorkAreaDriver* d = current();
    if (!d) return false;
    const int pos = fieldPosition(*d, name);
    if (pos == 0) return false;
    out = readFieldOf(*d, pos);
    return true;
}

void TableRuntime::writeField(Vm&, Symbol& name, const Value& v) {
    rd::WorkAreaDriver* d = current();
    const int pos = d ? fieldPosition(*d, name) : 0;
    if (pos == 0) {
        noVariable(name);
        return;
    }
    writeFieldOf(*d, pos, v, name.name);
}

Value TableRuntime::readCurrentField(Vm&, Symbol& name) {
    rd::WorkAreaDriver* d = current();
    const int pos = d ? fieldPosition(*d, name) : 0;
    if (pos == 0) return noVariable(name);
    return readFieldOf(*d, pos);
}

Value TableRuntime::readAliased(Vm&, const Value& area, Symbol& name) {
    rd::WorkAreaDriver* d = areaDriver(area);
    if (!d) return noAlias(area);
    const int pos = fieldPosition(*d, name);
    if (pos == 0) return noVariable(name);
    return readFieldOf(*d, pos);
}

void TableRuntime::writeAliased(Vm&, const Value& area, Symbol& name, const Value& v) {
    rd::WorkAreaDriver* d = areaDriver(area);
    if (!d) {
        noAlias(area);
        return;
    }
    const int pos = fieldPosition(*d, name);
    if (pos == 0) {
        noVariable(name);
        return;
    }
    writeFieldOf(*d, pos, v, name.name);
}

int TableRuntime::selectArea(Vm&, const Value& area) {
    const int previous = areas_.current();
    int n = 0;
    if (area.isNumber()) {
        n = static_cast<int>(area.int64());
    } else {
        n = areas_.areaOf(area.text());
        if (n == 0) {
            noAlias(area);
            return previous;
        }
    }
    if (n < 0 || n > rd::WorkAreas::kMaxAreas) {
        noAlias(area);
        return previous;
    }
    areas_.select(n);
    return previous;
}

void TableRuntime::restoreArea(Vm&, int previous) {
    if (previous >= 1 && previous <= rd::WorkAreas::kMaxAreas) areas_.select(previous);
}

// ---- expressions -----------------------------------------------------------

std::unique_ptr<rd::KeyEvaluator> TableRuntime::keyOfBlock(const Value& block) {
    return std::make_unique<BlockKey>(*this, block);
}

std::unique_ptr<rd::Condition> TableRuntime::conditionOfBlock(const Value& block) {
    return std::make_unique<BlockCondition>(*this, block);
}

std::unique_ptr<rd::KeyEvaluator> TableRuntime::compileKey(std::string_view text) {
    return keyOfBlock(compiledBlock(vm_, text));
}

std::unique_ptr<rd::Condition> TableRuntime::compileCondition(std::string_view text) {
    return conditionOfBlock(compiledBlock(vm_, text));
}

TableRuntime::Evaluating::Evaluating(TableRuntime& rt, rd::WorkAreaDriver& driver)
    : rt_(rt),
      previousDriver_(rt.evaluating_),
      previousArea_(rt.areas_.current()),
      previousLookup_(rt.vm_.fieldLookupActive()) {
    rt_.evaluating_ = &driver;
    if (rt_.areas_.driver() != &driver) {
        if (const int n = rt_.areas_.areaOf(&driver)) rt_.areas_.select(n);
    }
    rt_.vm_.setFieldLookupActive(true);
}

TableRuntime::Evaluating::~Evaluating() {
    rt_.evaluating_ = previousDriver_;
    rt_.areas_.select(previousArea_);
    rt_.vm_.setFieldLookupActive(previousLookup_);
}

}  // namespace zx::xbase
