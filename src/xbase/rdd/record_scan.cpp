#include "xbase/rdd/record_scan.h"

#include "xbase/rdd/work_area_driver.h"

namespace zx::xbase::rdd {

namespace {

// Walks the scope; `visit` answers false to stop the walk.
void walk(WorkAreaDriver& area, const Scope& scope, const std::function<bool()>& visit) {
    if (scope.record) {
        area.goTo(*scope.record);
        if (area.eof()) return;
        if (scope.whileCondition && !scope.whileCondition->evaluate(area)) return;
        if (!scope.forCondition || scope.forCondition->evaluate(area)) visit();
        return;
    }
    if (!scope.rest && !scope.next && !scope.whileCondition) area.goTop();
    std::int64_t done = 0;
    while (!area.eof()) {
        if (scope.next && done >= *scope.next) return;
        if (scope.whileCondition && !scope.whileCondition->evaluate(area)) return;
        if (!scope.forCondition || scope.forCondition->evaluate(area)) {
            if (!visit()) return;
        }
        ++done;
        area.skip(1);
    }
}

}  // namespace

std::uint64_t evalRecords(WorkAreaDriver& area, const std::function<void()>& action,
                          const Scope& scope) {
    std::uint64_t count = 0;
    walk(area, scope, [&] {
        action();
        ++count;
        return true;
    });
    return count;
}

bool locate(WorkAreaDriver& area, const Scope& scope) {
    bool found = false;
    walk(area, scope, [&] {
        found = true;
        return false;
    });
    area.setFound(found);
    return found;
}

bool continueLocate(WorkAreaDriver& area, Condition& forCondition) {
    area.setFound(false);
    if (area.eof()) return false;
    for (area.skip(1); !area.eof(); area.skip(1)) {
        if (forCondition.evaluate(area)) {
            area.setFound(true);
            return true;
        }
    }
    area.setFound(false);
    return false;
}

}  // namespace zx::xbase::rdd
