#include "shell/button_bar_loader.h"

#include <filesystem>
#include <string>
#include <vector>

#include "common/macro_eval.h"
#include "common/messages_translation.h"
#include "kit/button_bar.h"
#include "kit/kit_slots.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_helpers.h"
#include "shell/config_tables.h"
#include "shell/entry_blocks.h"
#include "table/sql_conditions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr int kButtonColumns = 7;


// The picture's path: the bitmap folder and the file name of the row's
// picture, its placeholders undone ("/" read as "\"). On SQL Server a quote
// is stored as its own placeholder byte.
std::string picturePath(const kit::ZxSettings& s, const Value& bmp) {
    std::string file = trimmedCellText(bmp);
    if (platform::cp1252Upper(platform::trimBlanks(s.text("cTypeBD"))) == "MSSQL" &&
        file.find(static_cast<char>(0xFA)) != std::string::npos) {
        for (char& c : file)
            if (c == static_cast<char>(0xFA)) c = '\'';
    } else {
        file = table::undoPlaceholders(file);
    }
    for (char& c : file)
        if (c == '/') c = '\\';
    if (const auto cut = file.find_last_of('\\'); cut != std::string::npos) file = file.substr(cut + 1);
    return s.text("cPathBmp") + file;
}

Value expanded(xbase::Vm& vm, const Value& v) {
    const Value e = common::getFromVar(vm, Value(trimmedCellText(v)));
    return e.isText() ? Value(platform::trimBlanks(e.text())) : Value(trimmedCellText(v));
}

void fnCargaBotBar(Args& a) { a.ret(loadButtonList(a.vm())); }

void fnZxBotBar(Args& a) {
    fillButtonBar(a.vm(), a[1], a.isText(2) ? a.text(2) : std::string_view(), a[3], static_cast<int>(a.integer(4, 36)),
                  static_cast<int>(a.integer(5, 36)));
    a.ret(a[1]);
}

Value newButton(xbase::Vm& vm, const Value& bar, const std::string& picture, const std::string& tooltip,
                const Value& action, const Value& when, const std::string& caption) {
    Value button(vm.registry().findClass("TBTNBMP")->instantiate());
    // NewBar(cResName1, cResName2, cBmpFile1, cBmpFile2, cMsg, bAction, lGroup, oBar, lAdjust, bWhen,
    //   cToolTip, lPressed, bDrop, cAction, nPos, cPrompt)
    return vm.send(button, "NewBar",
                   {Value(), Value(), Value(picture), Value(), Value(tooltip), action, Value(false), bar, Value(false),
                    when, Value(tooltip), Value(false), Value(), Value(), Value(), Value(caption)});
}

}  // namespace

Value loadButtonList(xbase::Vm& vm) {
    const kit::ZxSettings s(vm);
    const ConfigTables db(vm);
    std::vector<xbase::Rc<Array>> columns;
    for (int c = 0; c < kButtonColumns; ++c) columns.push_back(Array::make(0));
    auto result = [&] {
        auto list = Array::make(0);
        for (auto& c : columns) list->push(Value(c));
        return Value(list);
    };
    const std::string name = s.text("cBotBar");
    const auto table = checkedTableName(platform::trimBlanks(name).empty() ? std::string("ZXBOTBAR") : name);
    if (!table) return result();

    const db::SelectedRows user =
        db.select("SELECT OPE_MAPBAR FROM ZXUSUARIOS WHERE OPE_NUMERO=" + db.literal(s.text("cUsuario")));
    const std::string map = user.rows.empty() ? std::string() : trimmedCellText(user.cell(0, "OPE_MAPBAR"));

    bool hasActive = false;
    for (const std::string& c : db.columnsOf(*table))
        if (platform::cp1252Upper(c) == "BOT_ACTIVO") hasActive = true;
    const std::string filter = hasActive ? " BOT_ACTIVO=1 " : " 1=1 ";

    bool mapped = false;
    if (!map.empty())
        mapped = !db.select("SELECT MBC_CODBAR FROM ZXMAPBARCPO WHERE MBC_CODMAP=" + db.literal(map) + " LIMIT 1")
                      .rows.empty();
    const std::string sql = mapped ? "SELECT b.* FROM " + *table +
                                         " b INNER JOIN ZXMAPBARCPO ON MBC_CODBAR=b.BOT_CODIGO WHERE" + filter +
                                         "AND MBC_CODMAP=" + db.literal(map) + " ORDER BY b.BOT_CODIGO"
                                   : "SELECT * FROM " + *table + " WHERE" + filter + "ORDER BY BOT_CODIGO";
    const db::SelectedRows rows = db.select(sql);

    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        if (!platform::trimBlanks(s.text("cFileToScr")).empty()) {
            std::string lines = "BTNBOTBAR:";
            for (std::size_t c = 0; c < rows.columns.size(); ++c)
                lines += rows.columns[c] + ":" + cellText(rows.rows[i][c]) + "\r\n";
            traceToScreen(vm, lines);
        }
        const std::string picture = picturePath(s, rows.cell(i, "BOT_BMP"));
        std::error_code ec;
        const bool exists = !picture.empty() && std::filesystem::is_regular_file(platform::resolvePath(picture), ec);
        columns[0]->push(Value(trimmedCellText(rows.cell(i, "BOT_APLICA"))));
        columns[1]->push(Value(picture));
        columns[2]->push(expanded(vm, rows.cell(i, "BOT_TITULO")));
        columns[3]->push(actionBlock(vm, {trimmedCellText(rows.cell(i, "BOT_ACCION")), "", true}));
        columns[4]->push(expanded(vm, rows.cell(i, "BOT_TOLTIP")));
        columns[5]->push(exists ? Value(picture) : Value());
        columns[6]->push(conditionBlock(vm, cellText(rows.cell(i, "BOT_CONDIC"))));
    }
    return result();
}

void fillButtonBar(xbase::Vm& vm, const Value& bar, std::string_view module, const Value& list, int width, int height) {
    const kit::ZxSettings s(vm);
    if (!bar.isObject()) return;
    // The bar is filled anew: an application chosen again does not add
    // its buttons a second time.
    if (auto* peer = dynamic_cast<kit::BarPeer*>(kit::peerOf(bar)); peer != nullptr && !peer->destroyed())
        peer->removeButtons();
    bar.object().slot(kit::slot::bar::nBtnWidth) = Value(width);
    bar.object().slot(kit::slot::bar::nBtnHeight) = Value(height);
    if (!s.logical("lHorario", true) || !s.logical("lBotBar", true)) {
        Value message;
        const Value exit = common::bloqueCod(vm, Value("SALIR(.T.)"), &message);
        newButton(vm, bar, "BITMAPS\\xSALIR.BMP", common::mi(vm, "Salir de ", 661) + s.text("cZxSys"), exit, Value(),
                  "");
        return;
    }
    if (!list.isArray() || list.array().size() < kButtonColumns) return;
    const auto& l = list.array();
    auto cell = [&](int column, std::size_t i) {
        const Value& c = l.at(static_cast<std::size_t>(column));
        return c.isArray() && c.array().inRange(static_cast<std::int64_t>(i)) ? c.array().at(i) : Value();
    };
    const std::size_t n = l.at(1).isArray() ? l.at(1).array().size() : 0;
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string owner = trimmedCellText(cell(1, i));
        if (owner != "00" && !owner.starts_with(module)) continue;
        newButton(vm, bar, cellText(cell(2, i)), cellText(cell(5, i)), cell(4, i), cell(7, i), "");
    }
    bar.object().slot(kit::slot::win::bRClicked) =
        Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(); }, "{|| NIL}"));
}

void registerButtonBarLoader(xbase::Registry& reg) {
    reg.add("CARGABOTBAR", &fnCargaBotBar);
    reg.add("ZXBOTBAR", &fnZxBotBar);
}

}  // namespace zx::shell
