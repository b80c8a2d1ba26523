// The paged browse's column blocks over the page's rows (the grid's
// array): the builders scripts also call (BRWSETPICTURE, BUILDMACRO,
// BRWCOLSETCOLOR, BRWCOLSETCOLORDEF, GETCOLOR_OPC), the option texts of
// coded fields and the looks a column takes from its description.
#pragma once

#include <cstdint>
#include <string>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// BRWSETPICTURE(oBrw, nCol, cPicture): the cell nCol of the grid's row
// shown through the picture (logicals as "Si" and "No").
xbase::Value browsePictureBlock(const xbase::Value& brw, int column, const std::string& picture);
// BUILDMACRO(oBrw, nCol): the value of the cell nCol of the grid's row.
xbase::Value browseValueBlock(const xbase::Value& brw, int column);
// BRWCOLSETCOLOR / BRWCOLSETCOLORDEF(oBrw, nClrText, nPane1, nPane2): the
// text colour on alternating panes (even rows nPane1, odd rows nPane2).
xbase::Value browseColourBlock(const xbase::Value& brw, std::int64_t text, std::int64_t pane1, std::int64_t pane2);
// GETCOLOR_OPC(oBrw, nPane1, nPane2): the colour of option-list cells
// (oZx:nClrOptions) on alternating panes.
xbase::Value browseOptionColourBlock(const xbase::Value& brw, std::int64_t pane1, std::int64_t pane2);

// The page's coded fields (those with an option list) shown by their
// option text in aData, and recorded in aColColor as {column, table, field}.
void showPageOptions(xbase::Vm& vm, const xbase::Value& browse);

// A column of the browse's grid made as its description says: picture,
// view bitmaps, text colour, option colour, font. `index` is the cell's
// place in the page's rows (from 1).
void applyBrowseColumn(xbase::Vm& vm, const xbase::Value& browse, const xbase::Value& brw, const xbase::Value& column,
                       const xbase::Value& description, int index, std::int64_t pane1, std::int64_t pane2);

void registerPagedBrowseColumns(xbase::Registry& reg);

}  // namespace zx::grid
