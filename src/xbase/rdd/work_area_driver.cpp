#include "xbase/rdd/work_area_driver.h"

#include "platform/codec.h"
#include "xbase/rdd/rdd_error.h"
#include "platform/text_helpers.h"

namespace zx::xbase::rdd {

namespace {

class FunctionKey final : public KeyEvaluator {
public:
    explicit FunctionKey(std::function<FieldValue(WorkAreaDriver&)> fn) : fn_(std::move(fn)) {}
    FieldValue evaluate(WorkAreaDriver& area) override { return fn_(area); }

private:
    std::function<FieldValue(WorkAreaDriver&)> fn_;
};

class FunctionCondition final : public Condition {
public:
    explicit FunctionCondition(std::function<bool(WorkAreaDriver&)> fn) : fn_(std::move(fn)) {}
    bool evaluate(WorkAreaDriver& area) override { return fn_(area); }

private:
    std::function<bool(WorkAreaDriver&)> fn_;
};

}  // namespace

std::unique_ptr<KeyEvaluator> keyFunction(std::function<FieldValue(WorkAreaDriver&)> fn) {
    return std::make_unique<FunctionKey>(std::move(fn));
}

std::unique_ptr<Condition> conditionFunction(std::function<bool(WorkAreaDriver&)> fn) {
    return std::make_unique<FunctionCondition>(std::move(fn));
}

int WorkAreaDriver::fieldPos(std::string_view name) const {
    name = zx::platform::stripSpaces(name);
    const int n = fieldCount();
    for (int i = 1; i <= n; ++i)
        if (zx::platform::cp1252EqualsNoCase(fieldInfo(i).name, name)) return i;
    return 0;
}

Structure WorkAreaDriver::structure() const {
    Structure s;
    const int n = fieldCount();
    s.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) s.push_back(fieldInfo(i).desc());
    return s;
}

void WorkAreaDriver::unsupported(std::string_view operation) const {
    throw RddError(GenCode::Unsupported, SubCode::Unsupported,
                   std::string(describe(GenCode::Unsupported)), tableName(), 0,
                   std::string(operation));
}

bool WorkAreaDriver::lockRecord(std::uint32_t, bool) { return true; }
void WorkAreaDriver::unlockRecord(std::uint32_t) { flush(); }
void WorkAreaDriver::unlockAll() { flush(); }
bool WorkAreaDriver::lockFile() { return true; }

OrderInfo WorkAreaDriver::orderInfo(int) {
    throwError(GenCode::NoOrder, SubCode::NoOrder, tableName());
}

int WorkAreaDriver::orderNumber(std::string_view) { return 0; }

void WorkAreaDriver::setOrder(int order) {
    if (order != 0) throwError(GenCode::NoOrder, SubCode::NoOrder, tableName());
}

bool WorkAreaDriver::seek(const FieldValue&, bool, bool) {
    throwError(GenCode::NoOrder, SubCode::NoOrder, tableName(), "DBSEEK");
}

std::uint64_t WorkAreaDriver::keyCount() { return recCount(); }

std::uint64_t WorkAreaDriver::keyNo() { return eof() ? 0 : recNo(); }

void WorkAreaDriver::goToKey(std::uint64_t position) {
    goTo(position > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(position));
}

void WorkAreaDriver::createOrder(OrderCreateSpec&&) { unsupported("ORDCREATE"); }
void WorkAreaDriver::addOrderBag(const std::filesystem::path&) { unsupported("ORDLISTADD"); }
void WorkAreaDriver::reindex() {}
void WorkAreaDriver::setFilter(std::unique_ptr<Condition>, std::string) {
    unsupported("DBSETFILTER");
}
void WorkAreaDriver::clearFilter() {}
void WorkAreaDriver::pack() { unsupported("__DBPACK"); }
void WorkAreaDriver::zap() { unsupported("__DBZAP"); }

}  // namespace zx::xbase::rdd
