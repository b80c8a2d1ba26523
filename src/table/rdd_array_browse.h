// The browse window of an array table (tRddArray:WBrowse): its rows in a
// data grid, in a dialog of the main window or in an MDI child with the
// find, filter, export and preview buttons; VIEWARRAY, which shows any list
// so; SORTARRAY, the sort of a grid's rows by a clicked column.
#pragma once

#include <string>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::table {

struct ArrayBrowse {
    xbase::Value table;     // the tRddArray (handed to the run script)
    xbase::Value rows;      // its rows (shared, the grid sorts them in place)
    std::vector<std::string> fields;
    std::string title;      // "Browse " is put in front
    xbase::Value font;      // a TFont; Tahoma 12 when NIL
    bool autoSort = true;   // a header click sorts by the column
    bool mdi = false;       // an MDI child of the frame, else a dialog
    bool modal = true;      // the dialog waits until it is closed
    xbase::Value headers;   // an array or a comma-separated text; NIL: the fields
    xbase::Value run;       // the run button's block (MDI), NIL: no run button
};

// Opens the window and answers its grid; an empty table shows
// "Consulta Vacia" and answers true.
xbase::Value openArrayBrowse(xbase::Vm& vm, const ArrayBrowse& request);

// VIEWARRAY (list, title, modal flag, MDI flag, run block): the list in an
// array table's browse; answers the table.
xbase::Value viewArray(xbase::Vm& vm, const xbase::Value& list, const xbase::Value& title, const xbase::Value& modal,
                       const xbase::Value& mdi, const xbase::Value& run);

// SORTARRAY (column, rows): the grid's rows sorted by the column,
// ascending first, then descending, the marks and the selection following.
void sortArray(xbase::Vm& vm, const xbase::Value& column, const xbase::Value& rows);

void registerArrayBrowse(xbase::Registry& reg);

}  // namespace zx::table
