#include "common/messages_boxes.h"

#include <cctype>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "kit/zx_settings.h"
#include "common/messages_text.h"
#include "common/messages_translation.h"
#include "common/timer_registry_switch.h"
#include "common/trace_files.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::common {

using namespace platform::literals;
using platform::trimBoth;
using xbase::Value;

namespace {

constexpr std::string_view kTracePrefix = "TEMP\\MensajeErr";
constexpr std::size_t kBoxStackLevels = 73;  // as GETPROCE() called from the box
constexpr std::int64_t kGetProceLevels = 74;

// The condition's value: a text is compiled first. A text that gives no
// block counts as false.
Value verdictOf(xbase::Vm& vm, const Value& condition) {
    if (condition.isBlock()) return vm.eval(condition);
    if (condition.isText()) {
        const Value block = bloqueCod(vm, condition);
        return block.isBlock() ? vm.eval(block) : Value(false);
    }
    return condition;
}

std::string titleText(xbase::Vm& vm, const Value& title) {
    return title.isNil() ? std::string() : valueText(vm, title);
}

// Letters, digits, "_" and "$", starting with a letter or "_"; at most one
// "." between two such names.
bool isSqlName(std::string_view name) {
    auto plain = [](std::string_view part) {
        if (part.empty()) return false;
        const auto first = static_cast<unsigned char>(part.front());
        if (!std::isalpha(first) && first != '_') return false;
        for (char ch : part) {
            const auto c = static_cast<unsigned char>(ch);
            if (!std::isalnum(c) && c != '_' && c != '$') return false;
        }
        return true;
    };
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return plain(name);
    return plain(name.substr(0, dot)) && plain(name.substr(dot + 1));
}

// ---- script skins ------------------------------------------------------------

void fnMensajeErr(xbase::Args& a) { a.ret(mensajeErr(a.vm(), a[1], a[2], a[3])); }

void fnGetProce(xbase::Args& a) {
    const std::int64_t levels = a.integer(1, kGetProceLevels);
    // Level 0 is GETPROCE itself: its caller is level 1.
    a.ret(Value(levels > 1 ? callStackText(a.vm(), 1, static_cast<std::size_t>(levels)) : std::string()));
}

void fnMensajeInfo(xbase::Args& a) { a.ret(mensajeInfo(a.vm(), a[1], a[2], a[3])); }
void fnMensajeSn(xbase::Args& a) { a.ret(Value(mensajeSn(a.vm(), a[1], a[2]))); }
void fnMensajeNs(xbase::Args& a) { a.ret(Value(mensajeNs(a.vm(), a[1], a[2]))); }

void fnZxMsgAlert(xbase::Args& a) {
    kit::prompter(a.vm()).alert(valueText(a.vm(), a[1]), titleText(a.vm(), a[2]));
    a.ret(Value());
}

void fnAprint(xbase::Args& a) { a.ret(Value(aprint(a.vm(), a[1], a[2], a.logical(3, true)))); }
void fnVacio(xbase::Args& a) { a.ret(Value(vacio(a.vm(), a[1], a[2]))); }
void fnNotFound(xbase::Args& a) { a.ret(notFound(a.vm(), a[1], a[2], a[3], a[4])); }
void fnZxxGetProce(xbase::Args& a) { a.ret(Value(zxxGetProce(a.vm(), a.logical(1)))); }

}  // namespace

Value mensajeErr(xbase::Vm& vm, const Value& textArg, const Value& titleArg, const Value& condition) {
    const std::string title =
        titleArg.isNil() ? kit::ZxSettings(vm).textDefaulted("cTitleMsg", "Advertencia") : valueText(vm, titleArg);
    std::string text = valueText(vm, textArg);
    const bool sayProce = kit::ZxSettings(vm).logicalDefaulted("lMsgSayProce", false);
    const bool boxProce = kit::ZxSettings(vm).logicalDefaulted("lMsgErrGetProce", true);
    const bool messagesOff = kit::ZxSettings(vm).logicalDefaulted("lMsgOff", false);
    const std::string stack = callStackText(vm, 0, kBoxStackLevels);
    if (sayProce) {
        text += kCrLf;
        text += stack;
    }

    const bool given = !condition.isNil();
    const Value verdict = given ? verdictOf(vm, condition) : Value(true);
    if (isEmptyValue(Value(text)) || (given && verdict.isLogical() && verdict.logical())) return Value(true);

    if (messagesOff) {
        const HookResult hook = runScriptHook(vm, "MSGOFF", {Value(text), Value(title)});
        return hook.found ? hook.value : verdict;
    }

    {
        TimerSuspension suspended;
        std::string shown = text;
        shown += kCrLf;
        if (boxProce) shown += stack;
        kit::prompter(vm).info(shown, title);
        std::string trace = text;
        trace += kCrLf;
        trace += stack;
        trace += kCrLf;
        trace += currentScriptLine(vm);
        writeNewTrace(kTracePrefix, xbase::secondsSinceMidnight(), ".txt", trace);
    }
    return verdict;
}

bool showMensajeErr(xbase::Vm& vm, std::string_view text, std::string_view title) {
    const Value answer = mensajeErr(vm, Value(text), title.empty() ? Value() : Value(title));
    return answer.isLogical() && answer.logical();
}

Value mensajeInfo(xbase::Vm& vm, const Value& text, const Value& title, const Value& condition) {
    const Value verdict = condition.isNil() ? Value(false) : verdictOf(vm, condition);
    if (verdict.isLogical() && !verdict.logical()) kit::prompter(vm).info(valueText(vm, text), titleText(vm, title));
    return verdict;
}

bool mensajeSn(xbase::Vm& vm, const Value& text, const Value& title) {
    return kit::prompter(vm).yesNo(valueText(vm, text), titleText(vm, title));
}

bool mensajeNs(xbase::Vm& vm, const Value& text, const Value& title) {
    return kit::prompter(vm).noYes(valueText(vm, text), titleText(vm, title));
}

std::string aprint(xbase::Vm& vm, const Value& list, const Value& title, bool show) {
    std::string joined;
    auto add = [&](const Value& v) {
        joined += valueText(vm, v);
        joined += ' ';
    };
    if (list.isArray()) {
        // By position: an item's text may run script code that changes the list.
        for (std::size_t i = 1; i <= list.array().size(); ++i) add(Value(list.array().at(i)));
    } else {
        add(list);
    }
    if (show) kit::prompter(vm).info(joined, title.isNil() ? std::string("Modo Debug (Activado)") : valueText(vm, title));
    return joined;
}

bool vacio(xbase::Vm& vm, const Value& value, const Value& message) {
    if (!isEmptyValue(value)) return true;
    if (!message.isNil()) kit::prompter(vm).info(valueText(vm, message), "Advertencia");
    return false;
}

Value notFound(xbase::Vm& vm, const Value& table, const Value& field, const Value& value, const Value& message) {
    const std::string_view tableName = table.isText() ? trimBoth(table.text()) : std::string_view();
    const std::string_view fieldName = field.isText() ? trimBoth(field.text()) : std::string_view();
    if (!isSqlName(tableName) || !isSqlName(fieldName)) {
        xbase::ErrorSpec desc;
        desc.genCode = xbase::gen::Arg;
        desc.subCode = 1;
        desc.subSystem = "ZXSQL";
        desc.description = "Nombre de tabla o campo no válido"_w;
        desc.operation = "NOTFOUND";
        desc.args = {table, field};
        desc.hasArgs = true;
        desc.flags = xbase::CanSubstitute;
        return xbase::raiseSubstitute(vm, std::move(desc));
    }
    const Value comparison = vm.call("GETWHERE", {value});
    std::string sql = "SELECT ";
    sql += fieldName;
    sql += " FROM ";
    sql += tableName;
    sql += " WHERE ";
    sql += fieldName;
    sql += comparison.isText() ? comparison.text() : std::string_view();
    const Value cursor = vm.call("OPENTABLE", {Value(sql)});
    bool found = false;
    if (cursor.isObject()) {
        const Value rows = kit::readMember(vm, cursor, "aDataFill");
        found = rows.isArray() && !rows.array().empty();
        kit::readMember(vm, cursor, "End");
    }
    if (found && !message.isNil()) kit::prompter(vm).info(valueText(vm, message), mi(vm, "Advertencia", 120));
    return Value(!found);
}

std::string zxxGetProce(xbase::Vm& vm, bool position) {
    kit::ZxSettings(vm).set("lLines", Value(true));
    std::string answer;
    if (position) {
        const std::string line = currentScriptLine(vm);
        if (!line.empty()) kit::ZxSettings(vm).set("cZxXOld", Value(line));
    } else {
        answer = kit::ZxSettings(vm).text("cZxXOld");
        answer += kCrLf;
    }
    kit::ZxSettings(vm).set("cDaRuravTraza", Value(""));
    return answer;
}

void registerMessagesBoxes(xbase::Registry& reg) {
    reg.add("MENSAJEERR", &fnMensajeErr);
    reg.add("GETPROCE", &fnGetProce);
    reg.add("MENSAJEINFO", &fnMensajeInfo);
    reg.add("MENSAJESN", &fnMensajeSn);
    reg.add("MENSAJENS", &fnMensajeNs);
    reg.add("ZXMSGALERT", &fnZxMsgAlert);
    reg.add("APRINT", &fnAprint);
    reg.add("VACIO", &fnVacio);
    reg.add("NOTFOUND", &fnNotFound);
    reg.add("ZXXGETPROCE", &fnZxxGetProce);
}

}  // namespace zx::common
