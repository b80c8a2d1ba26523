#include "db/odbc_opener.h"

#include <utility>

namespace zx::db {

namespace {
OdbcOpener& current() {
    static OdbcOpener opener;
    return opener;
}
}  // namespace

OdbcOpener setOdbcOpener(OdbcOpener opener) { return std::exchange(current(), std::move(opener)); }

const OdbcOpener& odbcOpener() noexcept { return current(); }

}  // namespace zx::db
