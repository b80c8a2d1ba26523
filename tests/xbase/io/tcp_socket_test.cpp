#include "xbase/io/tcp_socket.h"

#include <gtest/gtest.h>

#include <thread>

namespace zx::xbase::io {
namespace {

using namespace std::chrono_literals;

TEST(TcpSocket, HostResolution) {
    EXPECT_EQ(hostAddress("localhost"), "127.0.0.1");
    EXPECT_EQ(hostAddress("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(resolveHost("10.1.2.3"), (std::vector<std::string>{"10.1.2.3"}));
    // A name that cannot resolve gives the address callers test for.
    EXPECT_EQ(hostAddress(""), "0.0.0.0");
    EXPECT_EQ(hostAddress(std::string_view("a\0b", 3)), "0.0.0.0");
}

TEST(TcpSocket, ListenerBindsToLoopbackByDefaultAndTalksToAClient) {
    TcpListener server = TcpListener::listen(0);
    ASSERT_TRUE(server.isOpen());
    EXPECT_EQ(server.address(), "127.0.0.1");
    const auto port = server.port();
    ASSERT_NE(port, 0);

    std::string echoed;
    std::thread peer([&] {
        TcpConnection c = TcpConnection::connect("localhost", port, 2s);
        c.send("hola servidor", 2s);
        std::string got;
        while (got.size() < 4) {
            auto part = c.receive(100, 2s);
            if (!part || part->empty()) break;
            got += *part;
        }
        echoed = got;
    });
    auto conn = server.accept(2s);
    ASSERT_TRUE(conn.has_value());
    EXPECT_EQ(conn->peerAddress(), "127.0.0.1");
    std::string got;
    while (got.size() < 13) {
        auto part = conn->receive(64, 2s);
        ASSERT_TRUE(part.has_value());
        ASSERT_FALSE(part->empty());
        got += *part;
    }
    EXPECT_EQ(got, "hola servidor");
    conn->send("ECHO", 2s);
    peer.join();
    EXPECT_EQ(echoed, "ECHO");
    // The peer closed: the empty text.
    EXPECT_EQ(conn->receive(10, 2s), std::optional<std::string>(""));
}

TEST(TcpSocket, TimeLimits) {
    TcpListener server = TcpListener::listen(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.accept(50ms).has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);

    TcpConnection c = TcpConnection::connect("127.0.0.1", server.port(), 2s);
    auto accepted = server.accept(2s);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_FALSE(c.receive(10, 30ms).has_value());  // nothing came
}

TEST(TcpSocket, ErrorsAreReported) {
    TcpListener server = TcpListener::listen(0);
    const auto port = server.port();
    server.close();
    EXPECT_THROW(TcpConnection::connect("127.0.0.1", port, 1s), SocketError);
    EXPECT_THROW(TcpConnection::connect("", 80, 1s), SocketError);
    EXPECT_THROW(TcpListener::listen(0, "no es una dirección"), SocketError);
    TcpListener first = TcpListener::listen(0);
    EXPECT_THROW(TcpListener::listen(first.port()), SocketError);  // port in use
    TcpConnection closed;
    EXPECT_THROW(closed.send("x", 1s), SocketError);
}

}  // namespace
}  // namespace zx::xbase::io
