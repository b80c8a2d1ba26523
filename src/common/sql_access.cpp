/*
 * Keeps one SqlAccess pointer per VM in an extension slot, for callers to swap or fetch, and
 * checks SQL names byte by byte against an ASCII set.
 */
#include "common/sql_access.h"

#include <utility>

#include "xbase/vm.h"

namespace zx::common {

namespace {

struct SqlAccessSlot {
    std::shared_ptr<SqlAccess> access;
};

bool isNameByte(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

}  // namespace

std::shared_ptr<SqlAccess> setSqlAccess(xbase::Vm& vm, std::shared_ptr<SqlAccess> access) {
    return std::exchange(vm.extension<SqlAccessSlot>().access, std::move(access));
}

std::shared_ptr<SqlAccess> sqlAccess(xbase::Vm& vm) { return vm.extension<SqlAccessSlot>().access; }

bool isPlainSqlName(std::string_view name) noexcept {
    // The empty test must precede front(). "2024A" fails here, while "A2024" goes on to the loop.
    if (name.empty() || name.size() > 64 || (name.front() >= '0' && name.front() <= '9')) return false;
    for (unsigned char c : name)
        if (!isNameByte(c)) return false;
    return true;
}

}  // namespace zx::common
