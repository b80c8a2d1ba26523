/*
 * Words a refused connection as a Spanish message and decides whether the user sees it. The state
 * is kept per Vm: a text is shown once, then stays silent while it repeats, until refusalsOver
 * clears it or another text takes its place. While a QuietRefusals lives, refusals are only noted,
 * and lastRefusal gives back the latest.
 */
#include "db/server_refusal.h"

#include <cstdlib>

#include "kit/prompter.h"
#include "platform/codec.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;

namespace {

struct RefusalState {
    std::string lastShown;
    std::string lastNoted;
    // A count rather than a flag, so nested QuietRefusals end the silence only with the last one.
    int quiet = 0;
};

RefusalState& state(xbase::Vm& vm) { return vm.extension<RefusalState>(); }

constexpr unsigned kTooManyConnections = 1040;
constexpr unsigned kUserLimit = 1226;
constexpr unsigned kAccessDenied = 1045;
constexpr unsigned kCannotConnect = 2003;
constexpr unsigned kNoSocket = 2002;
constexpr unsigned kUnknownHost = 2005;

}  // namespace

std::string refusalText(std::string_view host, unsigned code, std::string_view serverText) {
    std::string out = "No hay conexion con " + std::string(host);
    switch (code) {
        case kCannotConnect: return out + " (error 2003: el servidor no responde)";
        case kNoSocket: return out + std::string(" (error 2002: el servidor no está en marcha en este equipo)"_w);
        case kUnknownHost: return out + " (error 2005: no se encuentra el servidor con ese nombre)";
        case kTooManyConnections:
            return out + std::string(" (error 1040: el servidor tiene ya todas las conexiones que admite, "
                                     "Too many connections; cierre el programa en otro puesto o amplíe "
                                     "max_connections del servidor)"_w);
        case kUserLimit:
            return out + std::string(" (error 1226: el usuario tiene ya todas las conexiones que se le permiten)"_w);
        case kAccessDenied: return out + " (error 1045: usuario o clave no aceptados por el servidor)";
        default: break;
    }
    // For codes without their own wording: 1130 with no server text adds " (error 1130)"; code 0
    // adds nothing.
    if (code != 0) out += " (error " + std::to_string(code) + (serverText.empty() ? "" : ": " + std::string(serverText)) + ")";
    return out;
}

void sayRefusal(xbase::Vm& vm, std::string_view text) {
    RefusalState& s = state(vm);
    // Noted before the test so quiet callers can still read it. lastShown stays untouched while
    // quiet, so the same text can still be shown later.
    s.lastNoted = std::string(text);
    if (s.quiet > 0 || s.lastShown == text) return;
    s.lastShown = std::string(text);
    kit::prompter().alert(text, {});
}

void refusalsOver(xbase::Vm& vm) {
    RefusalState& s = state(vm);
    s.lastShown.clear();
    s.lastNoted.clear();
}

std::string lastRefusal(xbase::Vm& vm) { return state(vm).lastNoted; }

bool refusalsQuiet(xbase::Vm& vm) { return state(vm).quiet > 0; }

QuietRefusals::QuietRefusals(xbase::Vm& vm) : vm_(vm) { ++state(vm_).quiet; }
QuietRefusals::~QuietRefusals() { --state(vm_).quiet; }

// An unset variable means somebody can answer; only the exact value console makes this true.
bool nobodyToAnswer() {
    const char* prompter = std::getenv("ZX_PROMPTER");
    return prompter != nullptr && std::string_view(prompter) == "console";
}

}  // namespace zx::db
