// The looks and edit settings of a list window's columns from its
// definition's COLnn keys (fonts, colours, bitmaps of logical fields,
// option lists, in-cell editing), and the column block builders that
// scripts use for grids of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/list_definition.h"
#include "xbase/value.h"

namespace zx::table {
class ResultBuffer;
}
namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// A cursor cell as a list shows it: logicals "Si" and "No", dates
// DD/MM/YYYY, memos as their text, numbers with "," before the decimals
// (and "." between thousands when they have decimals: 1.520,30), other
// fields as text.
std::string listCellText(const table::ResultBuffer& rows, std::size_t row, std::size_t field);
// A number's text ("1520.30") shown the Spanish way ("1.520,30"; without
// `grouped`, "1520,30"); a text that is no plain number comes back as it is.
std::string spanishAmount(std::string_view text, bool grouped);

// Whether the data dictionary's option list (as loaded) gives the field
// of the table its options.
bool hasOptions(xbase::Vm& vm, std::string_view table, std::string_view field);

// The pane colour of a row (from 1): with both panes set even rows take
// the first and odd rows the second; with only the first, that one; with
// neither, white.
std::int64_t paneOfRow(std::int64_t row, std::int64_t pane1, std::int64_t pane2);

// A block over a cursor that runs a display expression (oCursor names the
// cursor in it); NIL when the expression does not compile.
xbase::Value listDataBlock(xbase::Vm& vm, std::string_view expression, const xbase::Value& cursor);

// What every column of one list shares.
struct ListColumnsContext {
    xbase::Value lbx;
    xbase::Value cursor;
    std::string table;
    std::int64_t pane1 = 0;
    std::int64_t pane2 = 0;
    bool mayModify = false;  // the user may modify the table
};

// Applies the edit, length, bitmap, colour, option-list and font keys of
// column `nn` (COLnn_...) to a grid column showing the cursor's field
// `field` (from 0). Editable columns are recorded in the list's aColEdit,
// option-list columns in its aColColor.
void applyColumnLooks(xbase::Vm& vm, const ListColumnsContext& list, const ListDefinition& d, int nn,
                      const xbase::Value& column, std::size_t field);

// KILLFIND: ends any in-cell find of a grid: no post-edit blocks, the
// editor closed, every column's edit type 0.
void killGridFind(xbase::Vm& vm, const xbase::Value& brw);

void registerListColumns(xbase::Registry& reg);

}  // namespace zx::grid
