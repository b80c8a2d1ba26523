// The saved server settings of an installation, "MYSQL.MEM": a memory file
// of five variables, the four texts scrambled with ENCRIPT and the port
// plain:
//
//     _MYCIP      server address     _MYCLOGING  login
//     _MYCPASS    password           _MYSQLDATE  SQL date pattern
//     _MYSQLPORT  port (number)
//
// The file holds the password (scrambled only), so it is written whole
// under a temporary name and renamed into place, mode 0600; reading it
// narrows a file left readable by others to 0600.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zx::db {

struct MysqlServerSettings {
    std::string host;
    std::string password;
    std::string login;
    std::string sqlDate;
    std::int64_t port = 0;
};

// The file's bytes (texts trimmed and scrambled). Throws
// xbase::MemoryFileError when a text cannot be held by the format.
std::string encodeMysqlSettings(const MysqlServerSettings& settings);

// The settings of a file's bytes, texts unscrambled (trailing blanks kept
// as the scrambler gives them back); a variable the file lacks stays
// empty. Throws xbase::MemoryFileError for a damaged file.
MysqlServerSettings decodeMysqlSettings(std::string_view bytes);

// Writes the file (mode 0600); throws platform::IoError or
// xbase::MemoryFileError, leaving an old file as it was.
void writeMysqlSettings(const std::filesystem::path& file, const MysqlServerSettings& settings);

// Reads the file; nothing when it does not exist. Throws
// xbase::MemoryFileError or platform::IoError for a file that cannot be read.
std::optional<MysqlServerSettings> readMysqlSettings(const std::filesystem::path& file);

// The port a saved or typed value stands for: 0 (or none) is 3306.
std::int64_t serverPort(std::int64_t port) noexcept;

// The address a typed server name stands for: "localhost" (any case,
// blanks around) is "127.0.0.1"; others trimmed.
std::string serverAddress(std::string_view host);

}  // namespace zx::db
