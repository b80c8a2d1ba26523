// What a server connection object keeps out of the scripts' sight: the
// password of its last successful connect and the session state to take
// up on a reconnect. It travels in the object as an opaque pointer value,
// so a script sees neither; the password is wiped when the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/mysql_connection.h"
#include "db/mysql_handles.h"
#include "xbase/value.h"

namespace zx::db {

class ConnectSession : public xbase::Handle {
public:
    ConnectSession() = default;
    ~ConnectSession() override;
    ConnectSession(const ConnectSession&) = delete;
    ConnectSession& operator=(const ConnectSession&) = delete;

    std::string_view typeName() const noexcept override { return "MYSQLSESSION"; }

    const std::string& password() const noexcept { return password_; }
    void setPassword(std::string_view password);

    // The state of the last session, kept across Sleep and Close.
    std::optional<SessionState> state;

    // The handle this object opened (in its program's table): closed when
    // the object goes.
    std::int64_t handle = 0;
    std::shared_ptr<MysqlHandles> handles;

private:
    std::string password_;
};

}  // namespace zx::db
