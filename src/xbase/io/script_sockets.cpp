// The run time's TCP functions (HB_INET*, also under the names without the
// HB_ prefix) over the plain TCP layer. A server socket listens on
// 127.0.0.1 unless an address is given. Time limits are in milliseconds;
// -1 (the start value) waits without limit.
#include <chrono>
#include <optional>
#include <variant>

#include "xbase/array.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/io/tcp_socket.h"
#include "xbase/registry.h"

namespace zx::xbase::io {

namespace {

class SocketHandle : public Handle {
public:
    std::string_view typeName() const noexcept override { return "SOCKET"; }
    std::variant<std::monostate, TcpConnection, TcpListener> socket;
    std::int64_t timeoutMs = -1;
    int errorCode = 0;
    std::string errorText;

    Millis limit() const {
        return timeoutMs < 0 ? std::chrono::duration_cast<Millis>(std::chrono::hours(24 * 365))
                             : Millis(timeoutMs);
    }
    void fail(const SocketError& e) {
        errorCode = e.osCode != 0 ? e.osCode : -1;
        errorText = e.what();
    }
    void ok() {
        errorCode = 0;
        errorText.clear();
    }
    TcpConnection* connection() { return std::get_if<TcpConnection>(&socket); }
    TcpListener* listener() { return std::get_if<TcpListener>(&socket); }
};

SocketHandle* socketOf(const Value& v) {
    if (!v.isPointer()) return nullptr;
    return dynamic_cast<SocketHandle*>(&v.handle());
}

Value newSocket(Rc<Handle>& keep, SocketHandle*& out) {
    out = new SocketHandle();
    keep = Rc<Handle>(out);
    return Value(keep);
}

// HB_INETGETHOSTS(cName) -> {cAddress, ...}
void fnGetHosts(Args& a) {
    auto arr = Array::make(0);
    for (const auto& ip : resolveHost(a.text(1))) arr->push(Value::text(ip));
    a.ret(Value(arr));
}

// HB_INETCONNECT(cHost, nPort) -> pSocket (see HB_INETERRORCODE)
void fnConnect(Args& a) {
    if (!a.isText(1) || !a.isNumber(2)) return a.argError(3012);
    Rc<Handle> keep;
    SocketHandle* s = nullptr;
    Value result = newSocket(keep, s);
    if (SocketHandle* given = socketOf(a.arg(3))) s->timeoutMs = given->timeoutMs;
    try {
        s->socket = TcpConnection::connect(a.text(1), static_cast<std::uint16_t>(a.integer(2)), s->limit());
        s->ok();
    } catch (const SocketError& e) {
        s->fail(e);
    }
    a.ret(result);
}

// HB_INETSERVER(nPort, [pSocket], [cBindAddress]) -> pSocket
void fnServer(Args& a) {
    if (!a.isNumber(1)) return a.argError(3012);
    Rc<Handle> keep;
    SocketHandle* s = nullptr;
    Value result = newSocket(keep, s);
    const std::string_view bind = a.isText(3) && !a.text(3).empty() ? a.text(3) : std::string_view("127.0.0.1");
    try {
        s->socket = TcpListener::listen(static_cast<std::uint16_t>(a.integer(1)), bind);
        s->ok();
    } catch (const SocketError& e) {
        s->fail(e);
    }
    a.ret(result);
}

// HB_INETACCEPT(pServer) -> pSocket, or NIL when none came in time
void fnAccept(Args& a) {
    SocketHandle* server = socketOf(a.arg(1));
    if (!server || !server->listener()) return a.argError(3012);
    try {
        auto conn = server->listener()->accept(server->limit());
        server->ok();
        if (!conn) return a.ret(Value());
        Rc<Handle> keep;
        SocketHandle* s = nullptr;
        Value result = newSocket(keep, s);
        s->timeoutMs = server->timeoutMs;
        s->socket = std::move(*conn);
        a.ret(result);
    } catch (const SocketError& e) {
        server->fail(e);
        a.ret(Value());
    }
}

// HB_INETSEND(pSocket, cData, [nLen]) -> nSent or -1
void fnSend(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    if (!s || !a.isText(2)) return a.argError(3012);
    std::string_view data = a.text(2);
    if (a.isNumber(3)) data = data.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(3))));
    if (!s->connection()) return a.ret(Value::integer(-1));
    try {
        s->connection()->send(data, s->limit());
        s->ok();
        a.ret(Value::integer(static_cast<std::int64_t>(data.size())));
    } catch (const SocketError& e) {
        s->fail(e);
        a.ret(Value::integer(-1));
    }
}

// HB_INETRECV(pSocket, @cBuffer, [nLen]) -> nReceived (0: closed by the
// peer, -1: error or time limit)
void fnRecv(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    if (!s) return a.argError(3012);
    std::size_t want = a.isNumber(3) ? static_cast<std::size_t>(std::max<std::int64_t>(1, a.integer(3)))
                                     : (a.isText(2) && !a.text(2).empty() ? a.text(2).size() : 4096);
    if (!s->connection()) return a.ret(Value::integer(-1));
    try {
        auto got = s->connection()->receive(want, s->limit());
        if (!got) {
            s->fail(SocketError("Tiempo de espera agotado", -2));
            return a.ret(Value::integer(-1));
        }
        s->ok();
        a.setRef(2, Value::text(*got));
        a.ret(Value::integer(static_cast<std::int64_t>(got->size())));
    } catch (const SocketError& e) {
        s->fail(e);
        a.ret(Value::integer(-1));
    }
}

// HB_INETCLOSE(pSocket) -> 0, or -1 for something that is not a socket
void fnClose(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    if (!s) return a.ret(Value::integer(-1));
    s->socket = std::monostate{};
    a.ret(Value::integer(0));
}

// HB_INETTIMEOUT(pSocket, [nMilliseconds]) -> the previous limit
void fnTimeout(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    if (!s) return a.argError(3012);
    const std::int64_t previous = s->timeoutMs;
    if (a.isNumber(2)) s->timeoutMs = a.integer(2) < 0 ? -1 : a.integer(2);
    a.ret(Value::integer(previous));
}

void fnErrorCode(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    a.ret(Value::integer(s ? s->errorCode : -1));
}

void fnErrorDesc(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    a.ret(Value::text(s ? s->errorText : std::string()));
}

// HB_INETADDRESS(pSocket) -> the peer's address (a server: its own)
void fnAddress(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    std::string text;
    if (s && s->connection()) text = s->connection()->peerAddress();
    if (s && s->listener()) text = s->listener()->address();
    a.ret(Value::text(text));
}

// HB_INETPORT(pSocket) -> the peer's port (a server: the port it listens on)
void fnPort(Args& a) {
    SocketHandle* s = socketOf(a.arg(1));
    std::int64_t port = 0;
    if (s && s->connection()) port = s->connection()->peerPort();
    if (s && s->listener()) port = s->listener()->port();
    a.ret(Value::integer(port));
}

}  // namespace

void registerSocketFunctions(Registry& reg) {
    const struct {
        const char* name;
        NativeFn fn;
    } table[] = {
        {"INETGETHOSTS", &fnGetHosts}, {"INETCONNECT", &fnConnect},   {"INETSERVER", &fnServer},
        {"INETACCEPT", &fnAccept},     {"INETSEND", &fnSend},         {"INETSENDALL", &fnSend},
        {"INETRECV", &fnRecv},         {"INETCLOSE", &fnClose},       {"INETTIMEOUT", &fnTimeout},
        {"INETERRORCODE", &fnErrorCode}, {"INETERRORDESC", &fnErrorDesc},
        {"INETADDRESS", &fnAddress},   {"INETPORT", &fnPort},
    };
    for (const auto& f : table) {
        reg.add(std::string("HB_") + f.name, f.fn);
        reg.add(f.name, f.fn);
    }
}

}  // namespace zx::xbase::io
