// What the table engine asks of the expression language: the key of the
// current record for an index, and true/false conditions (FOR clauses,
// filters, scopes). The runtime plugs its macro compiler in through
// ExpressionCompiler; C++ callers can wrap plain functions.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "xbase/rdd/field_value.h"

namespace zx::xbase::rdd {

class WorkAreaDriver;

// Gives the key value of the record `area` stands on.
class KeyEvaluator {
public:
    virtual ~KeyEvaluator() = default;
    virtual FieldValue evaluate(WorkAreaDriver& area) = 0;
};

// A condition over the record `area` stands on.
class Condition {
public:
    virtual ~Condition() = default;
    virtual bool evaluate(WorkAreaDriver& area) = 0;
};

// Turns expression texts (as index files store them) into evaluators. Throws
// whatever error the expression language raises for a text it cannot use.
class ExpressionCompiler {
public:
    virtual ~ExpressionCompiler() = default;
    virtual std::unique_ptr<KeyEvaluator> compileKey(std::string_view text) = 0;
    virtual std::unique_ptr<Condition> compileCondition(std::string_view text) = 0;
};

std::unique_ptr<KeyEvaluator> keyFunction(std::function<FieldValue(WorkAreaDriver&)> fn);
std::unique_ptr<Condition> conditionFunction(std::function<bool(WorkAreaDriver&)> fn);

}  // namespace zx::xbase::rdd
