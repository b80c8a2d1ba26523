// The transaction a script opened on a connection (ZXSQLBEGIN) and has not
// ended yet. The writes made meanwhile on that connection join it instead
// of beginning their own; a write that fails inside marks it, so that the
// script's commit answers false and only a rollback ends it.
//
// The mark lives with the connection it belongs to (the native connection
// or the ODBC session) and is cleared when that connection closes: the
// server has then rolled the transaction back.
#pragma once

#include <string>
#include <string_view>

namespace zx::db {

struct TransactionMark {
    bool open = false;    // begun by the script and not yet ended
    bool failed = false;  // a step inside failed
    std::string error;    // the first failure's text

    void begin() {
        open = true;
        failed = false;
        error.clear();
    }
    void fail(std::string_view text) {
        if (failed) return;
        failed = true;
        error = std::string(text);
    }
    void end() noexcept {
        open = false;
        failed = false;
        error.clear();
    }
};

}  // namespace zx::db
