#include "shell/menu_reader.h"

#include <set>

#include "common/hooks_runner.h"
#include "common/macro_eval.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "shell/config_tables.h"
#include "shell/entry_blocks.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

struct MenuRow {
    std::string module, kind, order, code, title, action, condition, help, audit, picture;
    int type = 0;
};

// The statement of a menu: one row per module (kind "A") or per code, the
// first by MNU_HORIZO picked explicitly.
std::string menuStatement(const ConfigTables& db, const std::string& table, std::string_view module,
                          std::string_view kind) {
    const std::string k = db.literal(kind);
    if (platform::cp1252Upper(kind) == "A")
        return "SELECT m.* FROM " + table + " m WHERE m.MNU_VERTIC=" + k +
               " AND m.MNU_HORIZO=(SELECT MIN(o.MNU_HORIZO) FROM " + table +
               " o WHERE o.MNU_VERTIC=m.MNU_VERTIC AND o.MNU_MODULO=m.MNU_MODULO) ORDER BY m.MNU_MODULO";
    return "SELECT m.* FROM " + table + " m WHERE m.MNU_MODULO=" + db.literal(module) + " AND m.MNU_VERTIC=" + k +
           " AND m.MNU_HORIZO=(SELECT MIN(o.MNU_HORIZO) FROM " + table +
           " o WHERE o.MNU_MODULO=m.MNU_MODULO AND o.MNU_VERTIC=m.MNU_VERTIC AND o.MNU_CODIGO=m.MNU_CODIGO)"
           " ORDER BY m.MNU_HORIZO";
}

MenuRow rowFrom(const db::SelectedRows& rows, std::size_t i) {
    MenuRow r;
    r.module = cellText(rows.cell(i, "MNU_MODULO"));
    r.kind = cellText(rows.cell(i, "MNU_VERTIC"));
    r.order = cellText(rows.cell(i, "MNU_HORIZO"));
    r.code = r.module + r.kind + r.order;
    r.title = trimmedCellText(rows.cell(i, "MNU_TITULO"));
    r.action = cellText(rows.cell(i, "MNU_ACCION"));
    r.condition = cellText(rows.cell(i, "MNU_CONDIC"));
    r.help = trimmedCellText(rows.cell(i, "MNU_AYUDA"));
    r.audit = trimmedCellText(rows.cell(i, "MNU_AUDITA"));
    r.picture = trimmedCellText(rows.cell(i, "MNU_BMP"));
    const Value type = rows.cell(i, "MNU_TIPO");
    r.type = type.isNumber() ? static_cast<int>(type.int64()) : std::atoi(trimmedCellText(type).c_str());
    return r;
}

// The rows of the menu: the script ZXMENULOAD's when the menu file is not
// opened and the script gives a list (rows in the table's column order),
// else the table's.
std::vector<MenuRow> menuRows(xbase::Vm& vm, std::string_view module, std::string_view kind) {
    const kit::ZxSettings settings(vm);
    const ConfigTables db(vm);
    const std::string name = settings.text("cMenu");
    const auto table = checkedTableName(platform::trimBlanks(name).empty() ? std::string("ZXMENU") : name);
    if (!table) return {};
    db::SelectedRows rows;
    bool supplied = false;
    if (platform::cp1252Upper(platform::trimBlanks(settings.text("cFileMnu"))) != "OPEN") {
        const common::HookResult script = common::runScriptHook(vm, "ZXMENULOAD", {Value(module), Value(kind)});
        if (script.found && script.value.isArray()) {
            rows.columns = db.columnsOf(*table);
            for (const Value& r : script.value.array().items())
                if (r.isArray()) rows.rows.push_back(r.array().items());
            supplied = true;
        }
    }
    if (!supplied) rows = db.select(menuStatement(db, *table, module, kind));
    std::vector<MenuRow> out;
    for (std::size_t i = 0; i < rows.rows.size(); ++i) out.push_back(rowFrom(rows, i));
    return out;
}

void fnLeerMenu(Args& a) {
    a.ret(readMenu(a.vm(), a.isText(1) ? a.text(1) : std::string_view(), a.isText(2) ? a.text(2) : std::string_view()));
}

}  // namespace

std::vector<std::string> captionsWithHotKeys(const std::vector<std::string>& captions) {
    std::set<std::string> used{" "};
    std::vector<std::string> out;
    for (const std::string& caption : captions) {
        if (caption.find('&') != std::string::npos) {
            out.push_back(caption);
            continue;
        }
        const std::string t(platform::trimBlanks(caption));
        std::size_t at = std::string::npos;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::string up = platform::cp1252Upper(t.substr(i, 1));
            if (used.insert(up).second) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos)
            out.push_back(t);
        else if (at == 0)
            out.push_back("&" + t);
        else
            out.push_back(platform::cp1252Lower(t.substr(0, at)) + "&" + platform::cp1252Upper(t.substr(at, 1)) +
                          t.substr(at + 1));
    }
    return out;
}

Value readMenu(xbase::Vm& vm, std::string_view module, std::string_view kind) {
    const kit::ZxSettings settings(vm);
    const std::vector<MenuRow> rows = menuRows(vm, module, kind);
    const bool auditView = settings.logical("lVerMnu", false) && platform::cp1252Upper(kind) != "A";

    std::vector<std::string> titles;
    for (const MenuRow& r : rows) {
        const Value expanded = common::getFromVar(vm, Value(r.title));
        titles.push_back(expanded.isText() ? std::string(expanded.text()) : r.title);
    }
    const std::vector<std::string> captions = captionsWithHotKeys(titles);

    std::vector<xbase::Rc<Array>> columns;
    for (int c = 0; c < kMenuColumns; ++c) columns.push_back(Array::make(0));
    auto put = [&](int column, Value v) { columns[column - 1]->push(std::move(v)); };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuRow& r = rows[i];
        const std::string condition =
            platform::trimBlanks(r.condition).empty() ? ".T." : std::string(platform::trimBlanks(r.condition));
        traceToScreen(vm, "MENU:" + r.code + ":" + r.title + menuConditionText(vm, condition, r.code));
        const std::string auditCode = platform::cp1252Upper(r.audit) == "N" ? std::string() : r.code;
        EntryAction action{auditView ? "VERAUDMNU(\"" + r.code + "\")" : r.action, auditCode, false};
        put(1, Value(captions[i]));
        put(2, Value::newArray());
        put(kMenuAction, actionBlock(vm, std::move(action)));
        put(kMenuTrue, trueBlock());
        put(5, Value::newArray());
        put(kMenuHelp, Value(r.help));
        put(kMenuEnabled, Value(true));
        put(kMenuAudit, Value(auditCode));
        put(kMenuModule, Value(r.module));
        put(10, Value(r.help));
        put(kMenuCondition, conditionBlock(vm, r.condition, r.code));
        put(kMenuPicture, Value(r.picture));
        put(kMenuKind, Value(r.type));
    }
    if (module == "00" && platform::cp1252Upper(kind) == "A") {
        auto help = Array::make(0);
        for (const MenuRow& r : rows) help->push(Value(Array::of({Value(r.module), Value(r.help)})));
        settings.set("aFileChm", Value(help));
    }
    auto list = Array::make(0);
    for (auto& c : columns) list->push(Value(c));
    return Value(list);
}

std::size_t menuListSize(const Value& list) {
    if (!list.isArray() || list.array().empty() || !list.array().at(1).isArray()) return 0;
    return list.array().at(1).array().size();
}

Value menuListCell(const Value& list, int column, std::size_t entry) {
    if (!list.isArray() || !list.array().inRange(column)) return Value();
    const Value& c = list.array().at(static_cast<std::size_t>(column));
    if (!c.isArray() || !c.array().inRange(static_cast<std::int64_t>(entry))) return Value();
    return c.array().at(entry);
}

void registerMenuReader(xbase::Registry& reg) {
    reg.add("LEERMENU", &fnLeerMenu);
    reg.add("ZXLEERMENU", [](Args& a) { a.ret(Value::newArray()); });
}

}  // namespace zx::shell
