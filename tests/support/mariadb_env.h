// The private MariaDB server of the tests.
//
// The CTest fixture `mariadb` starts one server for every test registered with
// zx_add_gtest(... MARIADB) and names its connection file in the variable
// ZX_TEST_MARIADB_ENV. MariadbEnv reads that file; TestDatabase gives a test
// a fresh database of its own and drops it when the test ends.
//
// A test that needs the server and finds no connection file fails: every
// function here throws std::runtime_error with a message saying what is
// missing, and GoogleTest reports the exception as a failure.
//
// Tests using this header link PkgConfig::MARIADB.
#pragma once

#include <mysql.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zx::test {

inline constexpr const char* kMariadbEnvVariable = "ZX_TEST_MARIADB_ENV";

// "Peña O'Brien 5 €\" as Windows-1252 bytes (ñ is 0xF1, € is 0x80) and
// their hex: the quote and the backslash must survive the escaping.
inline const std::string kCp1252Sample = "Pe\xF1" "a O'Brien 5 \x80\\";
inline constexpr std::string_view kCp1252SampleHex = "5065F161204F27427269656E203520805C";

struct MariadbEnv {
    std::string socket;
    std::string host = "127.0.0.1";
    unsigned port = 0;
    std::string user;
    std::string password;

    // Lines KEY=VALUE; blank lines and lines starting with '#' are skipped,
    // unknown keys ignored. ZX_MYSQL_SOCKET, ZX_MYSQL_PORT, ZX_MYSQL_USER and
    // ZX_MYSQL_PASSWORD are required.
    static MariadbEnv fromFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read the MariaDB connection file '" + path +
                                     "': the test server is not running (start the tests with "
                                     "ctest, which runs the fixture 'mariadb')");
        MariadbEnv env;
        bool haveSocket = false, havePort = false, haveUser = false, havePassword = false;
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.front() == '#') continue;
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error(path + ":" + std::to_string(lineNo) +
                                         ": expected KEY=VALUE, found '" + line + "'");
            const std::string_view key(line.data(), eq);
            std::string value = line.substr(eq + 1);
            if (key == "ZX_MYSQL_SOCKET") {
                env.socket = std::move(value);
                haveSocket = true;
            } else if (key == "ZX_MYSQL_HOST") {
                env.host = std::move(value);
            } else if (key == "ZX_MYSQL_PORT") {
                unsigned port = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
                if (ec != std::errc{} || end != value.data() + value.size() || value.empty() ||
                    port == 0 || port > 65535)
                    throw std::runtime_error(path + ":" + std::to_string(lineNo) +
                                             ": ZX_MYSQL_PORT is not a port number: '" + value + "'");
                env.port = port;
                havePort = true;
            } else if (key == "ZX_MYSQL_USER") {
                env.user = std::move(value);
                haveUser = true;
            } else if (key == "ZX_MYSQL_PASSWORD") {
                env.password = std::move(value);
                havePassword = true;
            }
        }
        std::string missing;
        if (!haveSocket) missing += " ZX_MYSQL_SOCKET";
        if (!havePort) missing += " ZX_MYSQL_PORT";
        if (!haveUser) missing += " ZX_MYSQL_USER";
        if (!havePassword) missing += " ZX_MYSQL_PASSWORD";
        if (!missing.empty())
            throw std::runtime_error("the MariaDB connection file '" + path + "' lacks" + missing);
        if (env.user.empty())
            throw std::runtime_error("the MariaDB connection file '" + path + "' has an empty ZX_MYSQL_USER");
        return env;
    }

    // The file named by ZX_TEST_MARIADB_ENV.
    static MariadbEnv fromEnvironment() {
        const char* path = std::getenv(kMariadbEnvVariable);
        if (path == nullptr || *path == '\0')
            throw std::runtime_error(std::string(kMariadbEnvVariable) +
                                     " is not set: this test needs the private MariaDB server; run it "
                                     "through ctest (e.g. ctest -R <test name>), which starts the "
                                     "server of the fixture 'mariadb'");
        return fromFile(path);
    }

    // fromEnvironment(), read once per process.
    static const MariadbEnv& get() {
        static const MariadbEnv env = fromEnvironment();
        return env;
    }
};

enum class Transport { Socket, Tcp };

inline const char* transportName(Transport t) { return t == Transport::Socket ? "socket" : "tcp"; }

// Test names and failure messages show the transport by name.
inline void PrintTo(Transport t, std::ostream* os) { *os << transportName(t); }

struct MysqlCloser {
    void operator()(MYSQL* m) const noexcept { mysql_close(m); }
};
using MysqlHandle = std::unique_ptr<MYSQL, MysqlCloser>;

// A connection with the latin1 character set (MariaDB's latin1 is
// Windows-1252). Throws with the server's message when it cannot connect.
inline MysqlHandle connectMysql(const MariadbEnv& env, Transport transport,
                                const std::string& database = {}) {
    MysqlHandle m(mysql_init(nullptr));
    if (!m) throw std::runtime_error("mysql_init failed (out of memory)");
    unsigned protocol = transport == Transport::Socket ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
    unsigned timeout = 10;
    mysql_options(m.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m.get(), MYSQL_SET_CHARSET_NAME, "latin1");
    const bool socket = transport == Transport::Socket;
    if (!mysql_real_connect(m.get(), socket ? "localhost" : env.host.c_str(), env.user.c_str(),
                            env.password.c_str(), database.empty() ? nullptr : database.c_str(),
                            socket ? 0 : env.port, socket ? env.socket.c_str() : nullptr, 0)) {
        const std::string where = socket ? env.socket : env.host + ":" + std::to_string(env.port);
        throw std::runtime_error("cannot connect to the test MariaDB server over " +
                                 std::string(transportName(transport)) + " (" + where +
                                 "): " + mysql_error(m.get()));
    }
    return m;
}

// Runs a statement that returns no rows (or discards them).
inline void execSql(MYSQL* m, std::string_view sql) {
    if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
        throw std::runtime_error("SQL failed: " + std::string(mysql_error(m)) + "\n  in: " +
                                 std::string(sql));
    if (MYSQL_RES* res = mysql_store_result(m)) mysql_free_result(res);
}

// First column of the first row as text ("" for NULL); throws when there is
// no row.
inline std::string queryValue(MYSQL* m, std::string_view sql) {
    if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
        throw std::runtime_error("SQL failed: " + std::string(mysql_error(m)) + "\n  in: " +
                                 std::string(sql));
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> res(mysql_store_result(m),
                                                                 &mysql_free_result);
    if (!res)
        throw std::runtime_error("no result set from: " + std::string(sql) + " (" + std::to_string(mysql_errno(m)) + ": " +
                                 mysql_error(m) + ")");
    MYSQL_ROW row = mysql_fetch_row(res.get());
    if (!row) throw std::runtime_error("no row from: " + std::string(sql));
    const unsigned long* lengths = mysql_fetch_lengths(res.get());
    return row[0] ? std::string(row[0], lengths[0]) : std::string();
}

// A database of the test's own: created empty with the latin1 character set,
// dropped when the object goes (also when the test fails). The name is
// lower case letters, digits and '_' and unique per process and run.
class TestDatabase {
public:
    explicit TestDatabase(std::string_view prefix = "zxt", const MariadbEnv& env = MariadbEnv::get())
        : env_(env), admin_(connectMysql(env, Transport::Socket)) {
        if (prefix.empty() || prefix.size() > 20 ||
            prefix.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string_view::npos)
            throw std::invalid_argument("a test database prefix is 1 to 20 of [a-z0-9_], not '" +
                                        std::string(prefix) + "'");
        static std::atomic<unsigned> counter{0};
        std::random_device rd;
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06x", rd() & 0xFFFFFFu);
        name_ = std::string(prefix) + "_" + std::to_string(::getpid()) + "_" +
                std::to_string(counter++) + "_" + suffix;
        execSql(admin_.get(), "CREATE DATABASE `" + name_ + "` CHARACTER SET latin1");
    }

    ~TestDatabase() {
        const std::string sql = "DROP DATABASE IF EXISTS `" + name_ + "`";
        if (mysql_real_query(admin_.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
            std::fprintf(stderr, "warning: could not drop the test database %s: %s\n", name_.c_str(),
                         mysql_error(admin_.get()));
    }

    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return name_; }
    const MariadbEnv& env() const { return env_; }

    // A new connection with this database as the default one.
    MysqlHandle connect(Transport transport = Transport::Socket) const {
        return connectMysql(env_, transport, name_);
    }

private:
    MariadbEnv env_;
    MysqlHandle admin_;
    std::string name_;
};

}  // namespace zx::test
