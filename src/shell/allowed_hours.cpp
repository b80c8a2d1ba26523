#include "shell/allowed_hours.h"

#include <cstdio>
#include <ctime>

#include "common/hooks_runner.h"
#include "common/messages_translation.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using namespace platform::literals;
using xbase::Value;

namespace {

struct ClockSlot {
    ShellClock clock;
};

ClockReading systemClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_wday + 1, local.tm_hour, local.tm_min};
}

std::string_view weekdayName(int weekday) {
    static const std::string_view names[] = {"DOMINGO"_w, "LUNES"_w,   "MARTES"_w, "MIÉRCOLES"_w,
                                             "JUEVES"_w,  "VIERNES"_w, "SÁBADO"_w};
    return names[(weekday >= 1 && weekday <= 7) ? weekday - 1 : 0];
}

std::string limitText(const xbase::Array& hours, std::size_t n) {
    if (!hours.inRange(static_cast<std::int64_t>(n))) return {};
    const Value& v = hours.at(n);
    return v.isText() ? std::string(v.text()) : std::string();
}

void fnRevHora(xbase::Args& a) {
    a.ret(Value(checkAllowedHours(a.vm(), a.logical(1), a.isText(2) ? a.text(2) : std::string_view())));
}

}  // namespace

ShellClock setShellClock(xbase::Vm& vm, ShellClock clock) {
    ShellClock previous = std::move(vm.extension<ClockSlot>().clock);
    vm.extension<ClockSlot>().clock = std::move(clock);
    return previous;
}

ClockReading readShellClock(xbase::Vm& vm) {
    const ShellClock& c = vm.extension<ClockSlot>().clock;
    return c ? c() : systemClock();
}

std::string twelveHourTime(int hour, int minute) {
    const bool afternoon = hour >= 13;
    char out[16];
    std::snprintf(out, sizeof out, "%02d:%02d%c", afternoon ? hour - 12 : hour, minute, afternoon ? 'P' : 'A');
    return out;
}

bool checkAllowedHours(xbase::Vm& vm, bool show, std::string_view code) {
    const kit::ZxSettings settings(vm);
    settings.set("lHorario", Value(true));
    // Every check is recorded, an empty code included (the check of the whole menu).
    common::runScriptHook(vm, "AUDITARMNU", {Value(code)});

    const Value hours = settings.get("aHorario");
    if (!hours.isArray() || hours.array().empty()) return true;
    const xbase::Array& h = hours.array();
    const ClockReading now = readShellClock(vm);
    const std::string system = settings.text("cZxSys");

    if (h.inRange(5) && h.at(5).isLogical() && !h.at(5).logical()) {
        if (show)
            kit::prompter().stop(std::string(weekdayName(now.weekday)) +
                                     common::mi(vm, " no Permitido el Uso del Sistema : ", 662) + system,
                                 {});
        settings.set("lHorario", Value(false));
        return false;
    }

    const std::string stamp = twelveHourTime(now.hour, now.minute);
    const std::string time = stamp.substr(0, 5);
    const bool morning = stamp[5] == 'A';
    const std::string from = limitText(h, morning ? 1 : 3);
    const std::string to = limitText(h, morning ? 2 : 4);
    const bool allowed = time >= from && time <= to;
    if (!allowed) {
        if (show) {
            const char* half = morning ? "am" : "pm";
            kit::prompter().stop(common::mi(vm, "Horario Permitido : Desde :", 663) + from +
                                     common::mi(vm, morning ? "am. Hasta: " : "pm. Hasta: ", 664) + to + half + "\r\n" +
                                     common::mi(vm, "Todas las Opciones están Bloquadas, Excepto: Salir"_w, 665),
                                 common::mi(vm, "Horario No Permitido ", 666) + time);
        }
        settings.set("lHorario", Value(false));
    }
    return allowed;
}

void registerAllowedHours(xbase::Registry& reg) { reg.add("REV_HORA", &fnRevHora); }

}  // namespace zx::shell
