// TZxBrwPag, the browse that shows a table one page of rows at a time and
// pages by key, and ZXBRWPAG, which checks a typed value and offers the
// browse only when the value does not exist.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::grid {

void registerPagedBrowse(xbase::Registry& reg);

}  // namespace zx::grid
