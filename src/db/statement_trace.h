// The trace of the statements a connection sends, for whoever looks after
// the installation: one file that grows by one entry per statement, written
// only while tracing is switched on (the caller decides). Passwords never
// reach it: the literal after IDENTIFIED BY, PASSWORD(, PASSWORD = and
// USING is written as '****'.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zx::db {

// The statement with its secrets masked.
std::string maskSecrets(std::string_view sql);

// Appends "-- " + `where` + CR LF + the masked statement + CR LF to the
// file (its folder made when missing). A trace never fails its caller: a
// file that cannot be written is simply not written.
void appendStatementTrace(const std::filesystem::path& file, std::string_view where, std::string_view sql) noexcept;

}  // namespace zx::db
