#include "db/mysql_settings_file.h"

#include <sys/stat.h>

#include <array>

#include "common/text_scrambler.h"
#include "platform/codec.h"
#include "platform/text_file.h"
#include "platform/text_trim.h"
#include "xbase/memory_file.h"

namespace zx::db {

using namespace zx::platform::literals;
using xbase::MemoryVariable;
using xbase::Value;

namespace {

constexpr std::string_view kHost = "_MYCIP", kPassword = "_MYCPASS", kLogin = "_MYCLOGING", kSqlDate = "_MYSQLDATE",
                           kPort = "_MYSQLPORT";

// A scrambled text must not hold the format's terminating zero byte.
std::string scrambled(std::string_view name, std::string_view text) {
    std::string s = common::scrambleText(platform::trimBoth(text), true);
    if (s.find('\0') != std::string::npos)
        throw xbase::MemoryFileError(xbase::MemoryFileError::Kind::TextTooLong,
                                     std::string("Carácter no admitido en "_w) + std::string(name), std::string(name));
    return s;
}

}  // namespace

std::int64_t serverPort(std::int64_t port) noexcept { return port <= 0 ? 3306 : port; }

std::string serverAddress(std::string_view host) {
    const std::string trimmed(platform::trimBoth(host));
    return platform::cp1252Upper(trimmed) == "LOCALHOST" ? std::string("127.0.0.1") : trimmed;
}

std::string encodeMysqlSettings(const MysqlServerSettings& s) {
    const std::array<MemoryVariable, 5> vars = {
        MemoryVariable{std::string(kHost), Value(scrambled(kHost, s.host))},
        MemoryVariable{std::string(kPassword), Value(scrambled(kPassword, s.password))},
        MemoryVariable{std::string(kLogin), Value(scrambled(kLogin, s.login))},
        MemoryVariable{std::string(kSqlDate), Value(scrambled(kSqlDate, s.sqlDate))},
        MemoryVariable{std::string(kPort), Value::number(static_cast<double>(s.port), 10, 0)},
    };
    return xbase::encodeMemoryFile(vars);
}

MysqlServerSettings decodeMysqlSettings(std::string_view bytes) {
    MysqlServerSettings s;
    for (const MemoryVariable& v : xbase::decodeMemoryFile(bytes)) {
        if (v.name == kPort) {
            if (v.value.isNumber()) s.port = v.value.int64();
            continue;
        }
        if (!v.value.isText()) continue;
        std::string* target = v.name == kHost       ? &s.host
                              : v.name == kPassword ? &s.password
                              : v.name == kLogin    ? &s.login
                              : v.name == kSqlDate  ? &s.sqlDate
                                                    : nullptr;
        if (target != nullptr) *target = common::scrambleText(v.value.text(), false);
    }
    return s;
}

void writeMysqlSettings(const std::filesystem::path& file, const MysqlServerSettings& settings) {
    platform::WriteOptions options;
    options.secret = true;
    platform::writeFileAtomic(file, encodeMysqlSettings(settings), options);
}

std::optional<MysqlServerSettings> readMysqlSettings(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file.c_str(), st.st_mode & 0700);
    return decodeMysqlSettings(platform::readFile(file));
}

}  // namespace zx::db
