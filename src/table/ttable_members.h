// What the files of Ttable's members share: the engine and the data
// members of the object a member runs on.
#pragma once

#include <string>
#include <string_view>

#include "table/table_state.h"
#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/value.h"

namespace zx::xbase {
class ClassBuilder;
}

namespace zx::table {

CursorHandle* cursorHandleOf(const xbase::Value& object) noexcept;

inline CursorHandle* engine(xbase::Args& a) { return cursorHandleOf(a.self()); }

// A data member of the object, by its upper-case name.
inline xbase::Value& member(xbase::Args& a, std::string_view upperName) {
    xbase::Object& o = a.object();
    return o.slot(o.cls().slotIndex(upperName));
}

// Opens a statement on the cursor's connection and puts its rows in the
// cursor's place (a failed statement leaves the fields and no rows); the
// cursor goes to the top. Answers whether rows came.
bool takeRowsOf(xbase::Args& a, const std::string& sql);

// The views and conversions of the rows: text and logical columns made
// into other types, totals, the array browse and the script forwarders.
void addCursorViewMembers(xbase::ClassBuilder& cls);

}  // namespace zx::table
