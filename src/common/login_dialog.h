// The access dialog of the login ("Seguridad de Acceso"): the user and
// password fields, the check boxes "Seleccionar Empresas" and "Traza
// ejecución", the buttons "Ingresar" and "Salir" and the revision texts,
// laid out by the installation's layout file ZXCLAVE.EDT (in the layouts'
// folder oZx:cPathEdt) when there is one, else as built here. The typed values live in the open session (one at a time), not in
// script-visible members; changing either forgets an earlier check.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

struct LoginSession {
    xbase::Value user{""};
    xbase::Value password{""};
    std::optional<std::string> verifiedCode;  // the user the typed values were checked for
    bool accepted = false;
    xbase::Value dialog;
};

struct LoginDialogRequest {
    std::string title;
    std::string helpTopic;
    bool severalCompanies = false;  // "Seleccionar Empresas" enabled
    std::string revision;           // oZx:cExeRev
    int timeMaxSeconds = 3000;
};

struct LoginDialogResult {
    bool accepted = false;
    bool timedOut = false;  // left after nTimeMax seconds
    std::string user;       // typed
    std::string code;       // the checked user's code
    std::string password;   // typed; the caller wipes it
};

// Lays out a dialog's controls from a layout file (the forms' area does it);
// the size the layout gives the dialog, nothing when there is no layout.
struct DialogLayoutSize {
    int width = 0;
    int height = 0;
};
using DialogLayout =
    std::function<std::optional<DialogLayoutSize>(xbase::Vm& vm, const xbase::Value& dialog, std::string_view file)>;
void setDialogLayout(xbase::Vm& vm, DialogLayout layout);

// The layout file of the access dialog.
inline constexpr std::string_view kLoginLayoutFile = "ZXCLAVE.EDT";

// Runs the dialog modal until it is accepted or left.
LoginDialogResult runLoginDialog(xbase::Vm& vm, const LoginDialogRequest& request);

// The session of the dialog open now; null when none.
LoginSession* currentLoginSession(xbase::Vm& vm);

}  // namespace zx::common
