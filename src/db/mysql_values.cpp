#include "db/mysql_values.h"

#include <algorithm>

#include "db/connection_boxes.h"
#include "db/mysql_column_types.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/program_handles.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/array.h"

namespace zx::db {

using xbase::Array;
using xbase::Value;

namespace {

Value shapeEntry(const MYSQL_FIELD& f, const ColumnShape& s) {
    auto e = Array::make(4);
    e->at(1) = Value(std::string_view(f.name, f.name_length));
    e->at(2) = Value(std::string_view(&s.letter, 1));
    e->at(3) = Value::integer(static_cast<std::int64_t>(s.length));
    e->at(4) = Value::integer(s.decimals);
    return Value(e);
}

}  // namespace

Value rowTexts(const MysqlStatement& st) {
    auto arr = Array::make(st.fieldCount());
    if (!st.hasRow()) return Value(arr);
    for (std::uint32_t i = 1; i <= st.fieldCount(); ++i) {
        std::size_t size = 0;
        if (const char* p = st.cell(static_cast<int>(i), size)) arr->at(i) = Value(std::string_view(p, size));
    }
    return Value(arr);
}

Value rowsFromFirst(MysqlStatement& st, std::int64_t count) {
    auto rows = Array::make(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    st.fetchFromFirst(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
                      [&](std::size_t i) { rows->at(i + 1) = rowTexts(st); });
    return Value(rows);
}

Value fieldInfo(const MysqlStatement& st, std::int64_t column) {
    const MYSQL_FIELD* f = st.field(static_cast<int>(column));
    if (f == nullptr) return Value();
    auto info = Array::make(8);
    info->at(1) = Value(std::string_view(f->name, f->name_length));
    info->at(2) = Value(f->table ? std::string_view(f->table, f->table_length) : std::string_view());
    info->at(3) = Value(f->def ? std::string_view(f->def, f->def_length) : std::string_view());
    info->at(4) = Value::integer(static_cast<std::int64_t>(f->length));
    info->at(5) = Value::integer(static_cast<std::int64_t>(f->max_length));
    info->at(6) = Value::integer(f->flags);
    info->at(7) = Value::integer(f->decimals);
    info->at(8) = Value::integer(f->type);
    return Value(info);
}

namespace {

// One entry per column, shaped by `shape` (field -> ColumnShape).
template <class F>
Value structureOf(const MysqlStatement& st, F&& shape) {
    const std::uint32_t n = st.fieldCount();
    auto list = Array::make(n);
    for (std::uint32_t i = 1; i <= n; ++i) {
        const MYSQL_FIELD& f = *st.field(static_cast<int>(i));
        list->at(i) = shapeEntry(f, shape(f));
    }
    return Value(list);
}

}  // namespace

Value textStructure(const MysqlStatement& st) {
    return structureOf(st, [](const MYSQL_FIELD& f) { return textShape(f.length); });
}

Value typedStructure(const MysqlStatement& st) {
    return structureOf(st, [](const MYSQL_FIELD& f) {
        const ColumnShape shape = typedShape(f.type, f.length, f.decimals);
        if (shape.letter == 'U') showInfoBox("U", "ok");
        return shape;
    });
}

std::int64_t autoIncrementColumn(const MysqlStatement& st) {
    for (std::uint32_t i = 1; i <= st.fieldCount(); ++i)
        if (st.field(static_cast<int>(i))->flags & kAutoIncrementFlag) return i;
    return 0;
}

Value keyColumnList(const MysqlStatement& st) {
    auto keys = Array::make(0);
    for (std::uint32_t i = 1; i <= st.fieldCount(); ++i)
        if (st.field(static_cast<int>(i))->flags & kKeyColumnFlags) keys->push(Value::integer(i));
    return Value(keys);
}

bool columnToFile(const MysqlStatement& st, std::int64_t column, std::string_view file) {
    std::size_t size = 0;
    const char* p = st.cell(static_cast<int>(column), size);
    if (p == nullptr) return false;
    try {
        platform::writeFileAtomic(platform::resolvePath(file), std::string_view(p, size));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Value escapedFile(xbase::Vm& vm, const MysqlStatement* st, std::string_view file) {
    std::string bytes;
    try {
        bytes = platform::readFile(platform::resolvePath(file));
    } catch (const std::exception&) {
        return Value();
    }
    MysqlConnection* c = st ? mysqlHandles(vm).connectionOf(*st) : nullptr;
    return Value(c ? c->escape(bytes) : MysqlConnection::escapeWithoutConnection(bytes));
}

}  // namespace zx::db
