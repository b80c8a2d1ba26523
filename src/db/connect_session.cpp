#include "db/connect_session.h"

#include <cstring>


namespace zx::db {

namespace {
void wipe(std::string& s) noexcept {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}
}  // namespace

ConnectSession::~ConnectSession() {
    wipe(password_);
    if (handle != 0 && handles) handles->closeConnection(handle);
}

void ConnectSession::setPassword(std::string_view password) {
    wipe(password_);
    password_.assign(password.data(), password.size());
}

}  // namespace zx::db
