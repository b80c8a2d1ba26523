// The form layouts and the run-time designer as scripts call them:
// LOADFILEEDT, PUTCONTROLS, SAVEDLG, AUTOID, CHANGEMENU, DLGDESING,
// SELCONTROL, PAINTDLG, MENUOPCTION and the designer's small functions
// (PUTMENU, PUT00, PUTMOVECONTROL, PAINTOBJECT, GETNFONT, OFONT, CFONT,
// ZXLANG), and the record form ZXEDIT with its bar, keys and progress
// window (record_form.h).
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::forms {

void registerFormsFunctions(xbase::Registry& reg);

}  // namespace zx::forms
