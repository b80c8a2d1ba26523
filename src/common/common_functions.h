// Registration of the common function library: one function per area that
// programs call, and one per file of the library (each file registers its
// own functions, one line per function).
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}

namespace zx::common {

// Every function of the common library under its script name.
void registerCommonFunctions(xbase::Registry& reg);

// ---- one per file ---------------------------------------------------------
void registerIniFunctions(xbase::Registry& reg);      // ini_functions.cpp
void registerTextFunctions(xbase::Registry& reg);     // text_functions.cpp
void registerListFunctions(xbase::Registry& reg);     // text_list_functions.cpp
void registerConvertFunctions(xbase::Registry& reg);  // convert_functions.cpp
void registerFormatFunctions(xbase::Registry& reg);   // format_functions.cpp
void registerNumberFunctions(xbase::Registry& reg);   // number_functions.cpp
void registerWordsFunctions(xbase::Registry& reg);    // words_functions.cpp
void registerMessagesTranslation(xbase::Registry& reg);  // messages_translation.cpp
void registerMessagesBoxes(xbase::Registry& reg);        // messages_boxes.cpp
void registerMacroEval(xbase::Registry& reg);            // macro_eval.cpp
void registerBlocksFunctions(xbase::Registry& reg);      // blocks_functions.cpp
void registerValueList(xbase::Registry& reg);            // value_list.cpp
void registerMacroVariables(xbase::Registry& reg);       // macro_variables.cpp
void registerCalendarFunctions(xbase::Registry& reg);    // calendar_functions.cpp
void registerTimerFunctions(xbase::Registry& reg);       // timer_registry.cpp
void registerFilesFunctions(xbase::Registry& reg);       // files_functions.cpp
void registerSystemFunctions(xbase::Registry& reg);      // system_functions.cpp
void registerPrinterFunctions(xbase::Registry& reg);     // printer_functions.cpp
void registerRegistryFunctions(xbase::Registry& reg);    // registry_functions.cpp
void registerScriptCopies(xbase::Registry& reg);         // script_copies.cpp
void registerDbfFunctions(xbase::Registry& reg);         // dbf_functions.cpp
// CHECKFIELD: a value as a field of the type takes it (dbf_functions.cpp).
xbase::Value checkField(xbase::Vm& vm, const xbase::Value& value, std::string_view type, bool noOem);
void registerFormFunctions(xbase::Registry& reg);        // form_functions.cpp

}  // namespace zx::common
