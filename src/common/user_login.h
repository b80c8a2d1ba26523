// The login: GETUSUARIO shows the access dialog (common/login_dialog.h),
// checks the typed user and password against the user table ZXUSUARIOS
// and hands over to the product's scripts VALIDUSUARIO and GETUSUARIO;
// OPE_NOMBRE, OPE_CARGO and OPE_CLAVE read a user's row for the scripts.
//
// The program checks the password itself before any script may accept the
// dialog: the accept block refuses until the typed values are checked. A
// row's password is a salted hash, or (older rows) plain text or scrambled
// with ENCRIPT when OPE_ENCRIP is set; after a successful login an old row
// is written again as a hash while oZx:lClaveRehash is on. The typed
// password is handed to the scripts in oZx:cGet_Clave only while the login
// scripts run, and never reaches a statement.
//
// The script GETUSUARIO_AUTO is asked first at every login: .T. logs in
// without the dialog (the demo's answers so when its lLoginAuto is on).
// Settings: lClaveRehash, cClaveDos and cClaveWin (the key texts CLAVEDOS()
// and CLAVEWIN() answer), lIniSelEmp, lIniTracer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::common {

struct LoginRequest {
    bool showMessage = false;            // "No hay Usuarios Registrados" when the table is empty
    std::string helpTopic = "ZXCLAVE";
    xbase::Value scriptArgument{true};   // handed to the script GETUSUARIO
};

// GETUSUARIO: true after a successful login, false when no user exists or
// the dialog was left (the program is then ended through SALIR).
bool getUsuario(xbase::Vm& vm, const LoginRequest& request);

// The code (OPE_NUMERO) of the user whose code or name is `user` and whose
// password is `password`; nothing when none. An accepted old row is written
// again as a hash when oZx:lClaveRehash is on.
std::optional<std::string> verifyUserPassword(xbase::Vm& vm, std::string_view user, std::string_view password);

// VALIDUSUARIO(dialog, confirm): checks the typed values of the open login
// dialog; when right, notes the user and answers the script VALIDUSUARIO's
// verdict (without such a script a confirmed login accepts the dialog).
bool validUsuario(xbase::Vm& vm, const xbase::Value& dialog, bool confirm);

// OPE_NOMBRE(user, column): the column of the user's row, unscrambled when
// the row is marked scrambled (a password hash comes back as stored); ""
// when there is no such row.
xbase::Value userColumn(xbase::Vm& vm, std::string_view user, std::string_view column);

// Registers GETUSUARIO, VALIDUSUARIO, OPE_NOMBRE, OPE_CARGO, OPE_CLAVE,
// CLAVEDOS, CLAVEWIN and ZXCLAVEHASH (the stored form of a new password).
void registerUserLogin(xbase::Registry& reg);

}  // namespace zx::common
