#include "db/mysql_handles.h"

namespace zx::db {

std::int64_t MysqlHandles::newConnection() {
    auto c = MysqlConnection::create();
    if (!c) return 0;
    c->keepTableLists(keepTableLists_);
    const std::int64_t id = ++nextId_;
    connections_.emplace(id, std::move(c));
    return id;
}

void MysqlHandles::keepTableLists(bool on) {
    keepTableLists_ = on;
    for (auto& [id, c] : connections_) c->keepTableLists(on);
}

MysqlConnection* MysqlHandles::connection(std::int64_t id) noexcept {
    const auto it = connections_.find(id);
    return it == connections_.end() ? nullptr : it->second.get();
}

void MysqlHandles::closeConnection(std::int64_t id) noexcept {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    it->second->close();
    try {
        if (closed_.size() >= kClosedErrorsKept) closed_.pop_front();
        closed_.push_back({id, it->second->errorNumber(), it->second->errorText()});
    } catch (...) {
        // Out of memory: the closed handle's error is not kept.
    }
    connections_.erase(it);
}

unsigned MysqlHandles::errorNumber(std::int64_t id) const noexcept {
    if (const auto it = connections_.find(id); it != connections_.end()) return it->second->errorNumber();
    for (auto it = closed_.rbegin(); it != closed_.rend(); ++it)
        if (it->id == id) return it->code;
    return 0;
}

std::string MysqlHandles::errorText(std::int64_t id) const {
    if (const auto it = connections_.find(id); it != connections_.end()) return it->second->errorText();
    for (auto it = closed_.rbegin(); it != closed_.rend(); ++it)
        if (it->id == id) return it->text;
    return {};
}

std::int64_t MysqlHandles::newStatement(std::int64_t connectionId) {
    if (connection(connectionId) == nullptr) return 0;
    const std::int64_t id = ++nextId_;
    statements_.emplace(id, std::make_unique<MysqlStatement>(connectionId));
    return id;
}

MysqlStatement* MysqlHandles::statement(std::int64_t id) noexcept {
    const auto it = statements_.find(id);
    return it == statements_.end() ? nullptr : it->second.get();
}

void MysqlHandles::freeStatement(std::int64_t id) noexcept { statements_.erase(id); }

}  // namespace zx::db
