#include "common/login_dialog.h"

#include <chrono>
#include <initializer_list>
#include <utility>

#include "common/messages_translation.h"
#include "common/user_login.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/block.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace zx::platform::literals;
using xbase::Value;

namespace {

struct LoginSessions {
    std::shared_ptr<LoginSession> open;
    DialogLayout layout;
};

Value block(xbase::Block::NativeBody body) { return Value(xbase::Block::native(std::move(body))); }

// The field's get/set block over a value of the session: a new value
// forgets an earlier check.
Value fieldBlock(std::shared_ptr<LoginSession> s, Value LoginSession::*field) {
    return block([s, field](xbase::Vm&, std::span<const Value> args) {
        if (!args.empty() && !args.front().isNil()) {
            Value& kept = (*s).*field;
            if (!(args.front().isText() && kept.isText() && args.front().text() == kept.text())) s->verifiedCode.reset();
            kept = args.front();
        }
        return (*s).*field;
    });
}

// A get/set block over a logical member of the settings object.
Value settingBlock(std::string member) {
    return block([member](xbase::Vm& vm, std::span<const Value> args) {
        const kit::ZxSettings zx(vm);
        if (!args.empty() && args.front().isLogical()) zx.set(member, args.front());
        return Value(zx.logical(member, false));
    });
}

Value textBlock(std::string text) {
    return block([text](xbase::Vm&, std::span<const Value>) { return Value(text); });
}

Value make(xbase::Vm& vm, std::string_view cls, std::initializer_list<Value> args) {
    return vm.send(vm.call(cls), "New", args);
}

std::string miIn(xbase::Vm& vm, std::string_view text, int number, std::string_view module) {
    const Value v = mi(vm, Value(text), Value::integer(number), Value(module));
    return v.isText() ? std::string(v.text()) : std::string(text);
}

std::string pictureFile(std::string_view name) { return platform::pathToText(platform::resolvePath(name)); }

const Value nil;
constexpr std::size_t kFieldLength = 20;

}  // namespace

LoginSession* currentLoginSession(xbase::Vm& vm) { return vm.extension<LoginSessions>().open.get(); }

void setDialogLayout(xbase::Vm& vm, DialogLayout layout) { vm.extension<LoginSessions>().layout = std::move(layout); }

LoginDialogResult runLoginDialog(xbase::Vm& vm, const LoginDialogRequest& request) {
    const kit::ZxSettings zx(vm);
    auto session = std::make_shared<LoginSession>();
    // Edit fields take as many characters as their value holds.
    session->user = Value(std::string(kFieldLength, ' '));
    session->password = Value(std::string(kFieldLength, ' '));
    auto& sessions = vm.extension<LoginSessions>();
    sessions.open = session;

    const Value dlg = make(vm, "TDIALOG",
                           {nil, nil, nil, nil, Value(request.title), nil, nil, Value(false), nil, nil,
                            zx.get("nGris2"), nil, nil, Value(true), nil, nil, nil, Value::integer(800),
                            Value::integer(440)});
    session->dialog = dlg;
    const auto start = std::chrono::steady_clock::now();
    const std::initializer_list<std::pair<std::string_view, Value>> members = {
        {"cHelpFile", Value("CAPITULO1.CHM")}, {"cHelpTopic", Value(request.helpTopic)},
          {"lAutoInclude", Value(false)}, {"nIntento", Value::integer(0)}, {"nLenPass", Value::integer(20)},
          {"nSeconds", Value(static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count()))},
          {"nTimeMax", Value::integer(request.timeMaxSeconds)}};
    for (const auto& [member, value] : members) xbase::assignMember(vm, dlg, member, value);
    xbase::assignMember(vm, dlg, "lCancel", Value(true));
    // The accept block: ends the dialog accepted once the typed values are
    // checked; before that it refuses.
    std::weak_ptr<LoginSession> weak = session;
    xbase::assignMember(vm, dlg, "bAccept", block([weak](xbase::Vm& v, std::span<const Value>) {
                            auto s = weak.lock();
                            if (!s || !s->verifiedCode || !s->dialog.isObject()) return Value(false);
                            s->accepted = true;
                            v.send(s->dialog, "End", {Value::integer(1)});
                            return Value(true);
                        }));

    make(vm, "TBITMAP", {Value::integer(10), Value::integer(10), Value::integer(250), Value::integer(400), nil,
                         Value(pictureFile("bitmaps\\registro.bmp")), Value(true), dlg, nil, nil, Value(false), Value(false), nil,
                         nil, Value(false), nil, Value(true)});
    const Value selectCompanies =
        make(vm, "TCHECKBOX", {Value::integer(300), Value::integer(290), Value(mi(vm, "Seleccionar Empresas", 329)),
                               settingBlock("lIniSelEmp"), dlg, Value::integer(200), Value::integer(20), nil, nil, nil, nil,
                               nil, nil, Value(false), Value(true), nil, nil, nil, Value("lIniSelEmp")});
    if (!request.severalCompanies) vm.send(selectCompanies, "Disable");
    make(vm, "TCHECKBOX", {Value::integer(325), Value::integer(290), Value(mi(vm, "Traza ejecución"_w, 329)),
                           settingBlock("lIniTracer"), dlg, Value::integer(200), Value::integer(20), nil, nil, nil, nil,
                           nil, nil, Value(false), Value(true), nil, nil, nil, Value("lIniTracer")});
    make(vm, "TSAY", {Value::integer(122), Value::integer(290), textBlock(mi(vm, "Usuario:", 322)), dlg, nil, nil,
                      Value(false), Value(false), Value(false), Value(true), nil, nil, Value::integer(80),
                      Value::integer(20)});
    make(vm, "TSAY", {Value::integer(162), Value::integer(290), textBlock(miIn(vm, "Clave:", 304, "MYSQL")), dlg, nil,
                      nil, Value(false), Value(false), Value(false), Value(true), nil, nil, Value::integer(80),
                      Value::integer(20)});
    const Value userGet =
        make(vm, "TGET", {Value::integer(120), Value::integer(380), fieldBlock(session, &LoginSession::user), dlg,
                          Value::integer(170), Value::integer(22), nil, nil, nil, nil, nil, Value(false), nil,
                          Value(true), nil, Value(false), nil, Value(false), Value(false), nil, Value(false),
                          Value(false), Value(false), nil, nil, nil, nil, nil, nil, Value("cGetUsuario")});
    xbase::assignMember(vm, userGet, "cToolTip", Value(mi(vm, "Nombre del Usuario", 324)));
    const Value passwordValid = block([](xbase::Vm& v, std::span<const Value>) {
        LoginSession* s = currentLoginSession(v);
        return Value(s != nullptr && validUsuario(v, s->dialog, false));
    });
    const Value passGet =
        make(vm, "TGET", {Value::integer(160), Value::integer(380), fieldBlock(session, &LoginSession::password), dlg,
                          Value::integer(170), Value::integer(22), nil, passwordValid, nil, nil, nil,
                          Value(false), nil, Value(true), nil, Value(false), nil, Value(false), Value(false), nil,
                          Value(false), Value(true), Value(false), nil, nil, nil, nil, nil, nil, Value("cGetClave")});
    xbase::assignMember(vm, passGet, "cToolTip", Value(miIn(vm, "Clave de Usuario", 304, "MYSQL")));
    xbase::assignMember(vm, dlg, "oUsuario", userGet);
    xbase::assignMember(vm, dlg, "oPass", passGet);

    const Value enter = make(
        vm, "TBTNBMP",
        {Value::integer(220), Value::integer(380), Value::integer(80), Value::integer(24), nil, nil,
         Value(pictureFile("BITMAPS\\XNEXT.BMP")), nil, block([](xbase::Vm& v, std::span<const Value>) {
             LoginSession* s = currentLoginSession(v);
             return Value(s != nullptr && validUsuario(v, s->dialog, true));
         }),
         dlg, nil, nil, Value(false), Value(false), Value(mi(vm, "Ingresar", 324))});
    xbase::assignMember(vm, enter, "cToolTip",
                        Value("Ingresar al Sistema " + zx.text("cZxSys")));
    const Value leave = make(vm, "TBTNBMP",
                             {Value::integer(220), Value::integer(470), Value::integer(80), Value::integer(24), nil, nil,
                              Value(pictureFile("BITMAPS\\XSALIR.BMP")), nil,
                              block([weak](xbase::Vm& v, std::span<const Value>) {
                                  if (auto s = weak.lock(); s && s->dialog.isObject()) {
                                      s->accepted = false;
                                      v.send(s->dialog, "End", {Value::integer(2)});
                                  }
                                  return Value(false);
                              }),
                              dlg, nil, nil, Value(false), Value(false), Value(miIn(vm, "Salir", 6, "ZXWIN"))});
    xbase::assignMember(vm, leave, "lCancel", Value(true));
    xbase::assignMember(vm, leave, "cToolTip", Value(miIn(vm, "Cerrar Sistema", 4, "ZXWIN")));
    make(vm, "TSAY", {Value::integer(380), Value::integer(290), textBlock(mi(vm, "Revisión: "_w, 326) + request.revision),
                      dlg, nil, nil, Value(false), Value(false), Value(false), Value(true), nil, nil,
                      Value::integer(480), Value::integer(20)});
    make(vm, "TSAY", {Value::integer(405), Value::integer(290), textBlock("DaRurav : " + zx.text("cDaRuravAct")), dlg,
                      nil, nil, Value(false), Value(false), Value(false), Value(true), nil, nil, Value::integer(480),
                      Value::integer(20)});

    // The installation's layout places the controls; without one they stay
    // where they were put above.
    DialogLayoutSize size{800, 440};
    if (sessions.layout) {
        const std::string file = zx.text("cPathEdt") + std::string(kLoginLayoutFile);
        if (const auto laidOut = sessions.layout(vm, dlg, file)) {
            if (laidOut->width > 0) size.width = laidOut->width;
            if (laidOut->height > 0) size.height = laidOut->height;
        }
    }
    const Value init = block([userGet, size](xbase::Vm& v, std::span<const Value> args) {
        if (!args.empty() && args.front().isObject())
            v.send(args.front(), "Move",
                   {Value::integer(80), Value::integer(80), Value::integer(size.width), Value::integer(size.height)});
        v.send(userGet, "SetFocus");
        return Value(false);
    });
    vm.send(dlg, "Activate", {nil, nil, nil, Value(false), nil, Value(true), init});

    LoginDialogResult r;
    r.accepted = session->accepted && session->verifiedCode.has_value();
    if (r.accepted) {
        r.code = *session->verifiedCode;
        r.user = std::string(session->user.text());
        r.password = std::string(session->password.text());
    } else {
        r.timedOut = request.timeMaxSeconds > 0 &&
                     std::chrono::steady_clock::now() - start >= std::chrono::seconds(request.timeMaxSeconds);
    }
    // The typed password goes with the dialog.
    session->password = Value("");
    session->dialog = Value();
    sessions.open.reset();
    return r;
}

}  // namespace zx::common
