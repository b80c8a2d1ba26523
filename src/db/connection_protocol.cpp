#include "db/connection_protocol.h"

#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"

namespace zx::db {

using xbase::Args;
using xbase::Value;

namespace {

constexpr std::string_view kBindingName = "hProtocol";

// The class data that carries the implementation.
class ProtocolBinding : public xbase::Handle {
public:
    explicit ProtocolBinding(ConnectionProtocol& impl) noexcept : impl(impl) {}
    std::string_view typeName() const noexcept override { return "CONNECTIONPROTOCOL"; }
    ConnectionProtocol& impl;
};

// The implementation of the receiver. Only a script that overwrote the
// binding leaves none: the message then answers NIL.
ConnectionProtocol* impl(Args& a) { return protocolOf(a.self()); }

Value textList(const std::vector<std::string>& items) {
    auto arr = xbase::Array::make(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) arr->at(i + 1) = Value(items[i]);
    return Value(arr);
}

void pExecute(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    if (!a.isText(1)) return a.ret(Value(false));
    a.ret(Value(p->execute(a.vm(), a.self(), a.text(1), a.text(2), a[3])));
}

void pQueryRow(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    std::vector<Value> row;
    if (a.isText(1)) row = p->queryRow(a.vm(), a.self(), a.text(1), a.text(2));
    a.ret(Value(xbase::Array::of(std::move(row))));
}

void pQueryData(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    if (!a.isText(1)) return;
    a.ret(p->queryData(a.vm(), a.self(), a.text(1)));
}

void pFile(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    if (!a.isText(1)) return a.ret(Value(false));
    a.ret(Value(p->hasTable(a.vm(), a.self(), a.text(1))));
}

void pGetTables(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    a.ret(textList(p->tables(a.vm(), a.self(), a[1], a[2])));
}

void pGetIndex(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    if (!a.isText(1)) return a.ret(Value(xbase::Array::make(0)));
    a.ret(textList(p->indexes(a.vm(), a.self(), a.text(1), a[2])));
}

void pIndexKey(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    if (!a.isText(1)) return a.ret(Value(""));
    const auto n = static_cast<int>(a.integer(2, 1));
    a.ret(Value(p->indexKey(a.vm(), a.self(), a.text(1), n, a[3])));
}

void pCreateTableZx(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    a.ret(Value(p->createTable(a.vm(), a.self(), a[1], a[2], a[3], a[4])));
}
void pCommit(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    a.ret(p->commit(a.vm(), a.self()));
}
void pRollBack(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    a.ret(p->rollBack(a.vm(), a.self()));
}
void pUse(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    p->use(a.vm(), a.self());
}
void pAllocStatement(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    a.ret(p->allocStatement(a.vm(), a.self()));
}
void pEnd(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    p->end(a.vm(), a.self());
}
void pGetVersion(Args& a) {
    ConnectionProtocol* p = impl(a);
    if (p == nullptr) return;
    a.ret(Value(p->version(a.vm(), a.self())));
}

}  // namespace

void defineProtocolMessages(xbase::ClassBuilder& cls, ConnectionProtocol& impl) {
    cls.classData(kBindingName, Value(xbase::Rc<xbase::Handle>(xbase::makeRc<ProtocolBinding>(impl))))
        .method("Execute", &pExecute)
        .method("QueryRow", &pQueryRow)
        .method("QueryData", &pQueryData)
        .method("File", &pFile)
        .method("GetTables", &pGetTables)
        .method("GetIndex", &pGetIndex)
        .method("IndexKey", &pIndexKey)
        .method("CreateTableZx", &pCreateTableZx)
        .method("Commit", &pCommit)
        .method("RollBack", &pRollBack)
        .method("Use", &pUse)
        .method("AllocStatement", &pAllocStatement)
        .method("End", &pEnd)
        .method("GetVersion", &pGetVersion);
}

ConnectionProtocol* protocolOf(const Value& connection) noexcept {
    if (!connection.isObject()) return nullptr;
    for (xbase::Class* c = &connection.object().cls(); c != nullptr; c = c->parent()) {
        const int i = c->classDataIndex(kBindingName);
        if (i < 0) continue;
        const Value& v = c->classData(i);
        if (!v.isPointer()) continue;
        if (auto* b = dynamic_cast<ProtocolBinding*>(&v.handle())) return &b->impl;
    }
    return nullptr;
}

}  // namespace zx::db
