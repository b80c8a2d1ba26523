#include "shell/entry_blocks.h"

#include "common/frame_title.h"
#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "kit/control_messages.h"
#include "kit/zx_settings.h"
#include "platform/text_helpers.h"
#include "shell/allowed_hours.h"
#include "shell/table_rights.h"
#include "xbase/block.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Value;

Value actionBlock(xbase::Vm&, EntryAction action) {
    const std::string source = "{|| REV_HORA(.T., \"" + action.auditCode + "\"), EJEC_DEF(...)}";
    return Value(xbase::Block::native(
        [action = std::move(action)](xbase::Vm& vm, std::span<const Value>) -> Value {
            if (action.barButton) kit::setValueListEntry(vm, "cBOTBAR", Value("00"));
            if (!checkAllowedHours(vm, true, action.auditCode)) return Value(false);
            return common::ejecDefAnswer(common::ejecDef(vm, Value(action.text)), false);
        },
        source));
}

Value conditionBlock(xbase::Vm& vm, std::string_view text, std::string_view menuCode) {
    const std::string_view trimmed = platform::trimBlanks(text);
    const std::string condition = trimmed.empty() ? std::string(".T.") : std::string(trimmed);
    Value message;
    const Value compiled = common::bloqueCod(vm, Value(condition), &message);
    const std::string code(menuCode);
    if (!compiled.isBlock())
        return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(false); }, "{|| .F.}"));
    // With the screen trace on, a menu entry's condition first shows itself.
    const bool traced = !code.empty() && !platform::trimBlanks(kit::ZxSettings(vm).text("cFileToScr")).empty();
    return Value(xbase::Block::native(
        [compiled, code, traced](xbase::Vm& vm, std::span<const Value>) -> Value {
            if (traced) sayMenuCondition(vm, code);
            if (!code.empty() && !menuEntryAllowed(vm, code)) return Value(false);
            const Value v = common::runBlq(vm, compiled, false);
            return Value(v.isLogical() && v.logical());
        },
        "{|| " + menuConditionText(vm, condition, code) + "}"));
}

std::string menuConditionText(xbase::Vm& vm, std::string_view condition, std::string_view menuCode) {
    if (menuCode.empty()) return std::string(condition);
    const std::string quoted = "\"" + std::string(menuCode) + "\"";
    std::string out;
    if (!platform::trimBlanks(kit::ZxSettings(vm).text("cFileToScr")).empty())
        out = "SAYMENUCONDIC(" + quoted + ") .AND. ";
    return out + std::string(condition) + " .AND. ISMAPAMNU(" + quoted + ")";
}

void sayMenuCondition(xbase::Vm& vm, std::string_view code) {
    traceToScreen(vm, "MENU CONDICION:" + std::string(code));
    common::setFrameTitle(vm, "CONDICION DEL MENU " + std::string(code));
}

Value trueBlock() {
    return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}"));
}

void traceToScreen(xbase::Vm& vm, std::string_view text) {
    if (platform::trimBlanks(kit::ZxSettings(vm).text("cFileToScr")).empty()) return;
    common::runScriptHook(vm, "FILETOSCRSAY", {Value(text)});
}

}  // namespace zx::shell
