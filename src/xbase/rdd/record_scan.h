// Walking the records of a work area within a scope: DBEVAL, __DBLOCATE and
// __DBCONTINUE over any driver.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "xbase/rdd/expression.h"

namespace zx::xbase::rdd {

class WorkAreaDriver;

// The scope clauses of the record commands. Without any the whole table is
// walked from the top; WHILE, NEXT and REST start at the current record;
// RECORD takes that one record only.
struct Scope {
    Condition* forCondition = nullptr;
    Condition* whileCondition = nullptr;
    std::optional<std::int64_t> next;
    std::optional<std::uint32_t> record;
    bool rest = false;
};

// Runs `action` on every record in scope that meets the FOR condition;
// returns how many it ran on.
std::uint64_t evalRecords(WorkAreaDriver& area, const std::function<void()>& action,
                          const Scope& scope);

// Stops on the first record in scope that meets the FOR condition and sets
// found(); without one, found() is false and the area stands where the scope
// ended (the end of the table for a whole-table scope).
bool locate(WorkAreaDriver& area, const Scope& scope);

// Goes on from the record after the current one to the next that meets
// `forCondition`; sets found().
bool continueLocate(WorkAreaDriver& area, Condition& forCondition);

}  // namespace zx::xbase::rdd
