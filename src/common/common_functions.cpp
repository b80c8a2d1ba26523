/*
 * Passes one registry through the register function of each library area in turn, so a single call
 * at start-up gives scripts the whole set; a new area needs its own call in this list.
 */
#include "common/common_functions.h"
#include "common/user_login.h"
#include "common/zx_class.h"

namespace zx::common {

void registerCommonFunctions(xbase::Registry& reg) {
    registerIniFunctions(reg);
    registerTextFunctions(reg);
    registerListFunctions(reg);
    registerConvertFunctions(reg);
    registerFormatFunctions(reg);
    registerNumberFunctions(reg);
    registerWordsFunctions(reg);
    registerMessagesTranslation(reg);
    registerMessagesBoxes(reg);
    registerMacroEval(reg);
    registerBlocksFunctions(reg);
    registerValueList(reg);
    registerMacroVariables(reg);
    registerCalendarFunctions(reg);
    registerTimerFunctions(reg);
    registerFilesFunctions(reg);
    registerSystemFunctions(reg);
    registerPrinterFunctions(reg);
    registerRegistryFunctions(reg);
    registerScriptCopies(reg);
    registerDbfFunctions(reg);
    // Unlike its neighbours, this one and registerUserLogin are not declared in
    // common_functions.h, hence the two extra includes.
    registerZxClass(reg);
    registerFormFunctions(reg);
    registerUserLogin(reg);
}

}  // namespace zx::common
