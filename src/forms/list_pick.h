// Picking a row from a list window, as the designer asks for one (the
// stored queries of a table). The list-window area installs the picker;
// until then a pick shows that the list is not available and picks nothing.
#pragma once

#include <functional>
#include <string>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::forms {

struct ListPickRequest {
    std::string list;         // the list definition ("ZXVIEWGRU")
    std::string filterField;  // a field the rows are filtered by ("VIG_TABLA"), or empty
    std::string filterValue;  // its value
};

// Answers the row picked (NIL when nothing was picked).
using ListPicker = std::function<xbase::Value(xbase::Vm& vm, const ListPickRequest& request)>;
// Installs the picker; an empty one goes back to "not available". Answers the previous one.
ListPicker setListPicker(ListPicker picker);
xbase::Value pickFromList(xbase::Vm& vm, const ListPickRequest& request);

}  // namespace zx::forms
