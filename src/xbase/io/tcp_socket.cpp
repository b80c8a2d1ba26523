#include "xbase/io/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codec.h"
#include "platform/os_error.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throwErrno(const std::string& what, int err) {
    throw SocketError(what + ": " + platform::osErrorText(err), err);
}

// Milliseconds left until the deadline, at least 0, for poll().
int remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for `events` on fd; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, remaining(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) throwErrno("Error de espera en el socket", errno);
    }
}

std::string addressText(const sockaddr_in& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

std::optional<sockaddr_in> parseIpv4(std::string_view text, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    const std::string s(text);
    if (::inet_pton(AF_INET, s.c_str(), &a.sin_addr) != 1) return std::nullopt;
    return a;
}

}  // namespace

std::vector<std::string> resolveHost(std::string_view host) {
    std::vector<std::string> out;
    if (host.empty() || host.find('\0') != std::string_view::npos) return out;
    if (auto a = parseIpv4(host, 0)) {
        out.push_back(addressText(*a));
        return out;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string name(host);
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return out;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET) continue;
        const std::string text = addressText(*reinterpret_cast<const sockaddr_in*>(p->ai_addr));
        bool seen = false;
        for (const auto& o : out) seen = seen || o == text;
        if (!seen) out.push_back(text);
    }
    ::freeaddrinfo(res);
    return out;
}

std::string hostAddress(std::string_view host) {
    const auto all = resolveHost(host);
    return all.empty() ? std::string("0.0.0.0") : all.front();
}

// ---- TcpConnection ----

TcpConnection::~TcpConnection() { close(); }

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpConnection::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TcpConnection TcpConnection::connect(std::string_view host, std::uint16_t port, Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    const auto addresses = resolveHost(host);
    if (addresses.empty())
        throw SocketError("No se pudo resolver el nombre " + std::string(host), 0);
    int lastErr = 0;
    for (const auto& text : addresses) {
        const auto addr = parseIpv4(text, port);
        TcpConnection c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!c.isOpen()) throwErrno("No se pudo crear el socket", errno);
        if (::connect(c.fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) return c;
        if (errno != EINPROGRESS) {
            lastErr = errno;
            continue;
        }
        if (!waitFor(c.fd_, POLLOUT, deadline))
            throw SocketError("Tiempo de espera agotado al conectar con " + std::string(host), ETIMEDOUT);
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(c.fd_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == 0) return c;
        lastErr = err;
    }
    throwErrno("No se pudo conectar con " + std::string(host) + ":" + std::to_string(port), lastErr);
}

void TcpConnection::send(std::string_view data, Millis timeout) {
    if (!isOpen()) throw SocketError("Socket cerrado", EBADF);
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throwErrno("Error al enviar por el socket", errno);
        if (!waitFor(fd_, POLLOUT, deadline))
            throw SocketError("Tiempo de espera agotado al enviar", ETIMEDOUT);
    }
}

std::optional<std::string> TcpConnection::receive(std::size_t maxBytes, Millis timeout) {
    if (!isOpen()) throw SocketError("Socket cerrado", EBADF);
    const auto deadline = Clock::now() + timeout;
    std::string buf(maxBytes == 0 ? 1 : maxBytes, '\0');
    for (;;) {
        const ssize_t n = ::recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n >= 0) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throwErrno("Error al recibir por el socket", errno);
        if (!waitFor(fd_, POLLIN, deadline)) return std::nullopt;
    }
}

std::string TcpConnection::peerAddress() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    return addressText(a);
}

std::uint16_t TcpConnection::peerPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// ---- TcpListener ----

TcpListener::~TcpListener() { close(); }

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpListener::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TcpListener TcpListener::listen(std::uint16_t port, std::string_view bindAddress, int backlog) {
    const auto addr = parseIpv4(bindAddress.empty() ? "127.0.0.1" : bindAddress, port);
    if (!addr) throw SocketError(std::string("Dirección de escucha no válida: "_w) + std::string(bindAddress), EINVAL);
    TcpListener l;
    l.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (l.fd_ < 0) throwErrno("No se pudo crear el socket", errno);
    const int one = 1;
    ::setsockopt(l.fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(l.fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
        throwErrno("No se pudo usar el puerto " + std::to_string(port), errno);
    if (::listen(l.fd_, backlog) != 0) throwErrno("No se pudo escuchar en el puerto", errno);
    return l;
}

std::uint16_t TcpListener::port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

std::string TcpListener::address() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return {};
    return addressText(a);
}

std::optional<TcpConnection> TcpListener::accept(Millis timeout) {
    if (!isOpen()) throw SocketError("Socket cerrado", EBADF);
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) return TcpConnection(fd);
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throwErrno(std::string("Error al aceptar la conexión"_w), errno);
        if (!waitFor(fd_, POLLIN, deadline)) return std::nullopt;
    }
}

}  // namespace zx::xbase::io
