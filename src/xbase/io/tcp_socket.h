// Host name resolution and a minimal TCP client and listener with time
// limits. A listener binds to 127.0.0.1 unless another address is given,
// so nothing is reachable from the network by default.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zx::xbase::io {

struct SocketError : std::runtime_error {
    SocketError(const std::string& what, int osCode) : std::runtime_error(what), osCode(osCode) {}
    int osCode;  // errno or resolver code (0 when none)
};

// The IPv4 addresses of a host name (dotted texts), none when it does not
// resolve. A dotted address resolves to itself.
std::vector<std::string> resolveHost(std::string_view host);
// The first IPv4 address of a host, or "0.0.0.0" when it does not resolve
// (the text callers test to know there is no connection).
std::string hostAddress(std::string_view host);

using Millis = std::chrono::milliseconds;

class TcpConnection {
public:
    TcpConnection() = default;
    explicit TcpConnection(int fd) noexcept : fd_(fd) {}
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to host:port within the time limit; throws SocketError.
    static TcpConnection connect(std::string_view host, std::uint16_t port, Millis timeout);

    bool isOpen() const noexcept { return fd_ >= 0; }
    // Sends all the bytes within the time limit; throws SocketError.
    void send(std::string_view data, Millis timeout);
    // Up to `maxBytes` bytes as soon as some arrive: nothing when the time
    // limit passed first, the empty text when the peer closed.
    std::optional<std::string> receive(std::size_t maxBytes, Millis timeout);
    void close() noexcept;

    std::string peerAddress() const;
    std::uint16_t peerPort() const;

private:
    int fd_ = -1;
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(TcpListener&& other) noexcept;
    TcpListener& operator=(TcpListener&& other) noexcept;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Port 0 takes a free port (see port()). Throws SocketError.
    static TcpListener listen(std::uint16_t port, std::string_view bindAddress = "127.0.0.1",
                              int backlog = 16);

    bool isOpen() const noexcept { return fd_ >= 0; }
    std::uint16_t port() const;
    std::string address() const;
    // The next connection, or nothing when none came within the time limit.
    std::optional<TcpConnection> accept(Millis timeout);
    void close() noexcept;

private:
    int fd_ = -1;
};

}  // namespace zx::xbase::io
