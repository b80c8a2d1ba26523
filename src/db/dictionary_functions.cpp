// The data dictionary's functions as scripts call them.
#include <algorithm>

#include "common/messages_translation.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_protocol.h"
#include "db/data_dictionary.h"
#include "db/dictionary_support.h"
#include "db/table_check.h"
#include "db/table_structure.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using dict::cellText;
using dict::item;
using dict::upperName;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

DataDictionary& dictOf(Args& a) { return DataDictionary::of(a.vm()); }

Value textList(const std::vector<std::string>& items) {
    Value out(Array::make(0));
    for (const std::string& s : items) out.array().push(Value(s));
    return out;
}

std::string argText(Args& a, int n) { return a.isText(n) ? std::string(a.text(n)) : cellText(a[n]); }

void fnLoadTablas(Args& a) {
    DataDictionary& d = dictOf(a);
    if (kit::ZxSettings(a.vm()).logical("lCgi", false)) return a.ret(Value(Array::make(0)));
    const bool reload = a.logical(1, false);
    if (d.isLoaded() && !reload) return a.ret(d.tableList());
    a.ret(Value(d.load(reload)));
}

void fnGetTables(Args& a) {
    DataDictionary& d = dictOf(a);
    if (!d.isLoaded()) d.load();
    a.ret(Value(d.tableList().array().copy()));
}

void fnZxGetTables(Args& a) { a.ret(textList(dictOf(a).tableNames(a.logical(1, true)))); }

void fnReleaseTables(Args& a) {
    dictOf(a).release();
    a.ret(Value(true));
}

void fnGetDsn(Args& a) { a.ret(Value(dictOf(a).dataSource(argText(a, 1), a.logical(2, true), a.logical(3, true)))); }

void fnAddTable(Args& a) {
    DataDictionary& d = dictOf(a);
    const Value& flag = a[4];
    d.addTable(argText(a, 1), argText(a, 2), argText(a, 3), flag.isText() ? trimBlanks(flag.text()) == "1"
                                                                          : dict::cellLogical(flag));
    a.ret(d.tableList());
}

void fnPutDsn(Args& a) { a.ret(Value(dictOf(a).putDsn(argText(a, 1), argText(a, 2), argText(a, 3), argText(a, 4)))); }

void fnSetDsnTable(Args& a) {
    dictOf(a).setDataSource(argText(a, 1));
    a.ret(Value());
}

void fnGetTableName(Args& a) { a.ret(Value(dictOf(a).tableTitle(argText(a, 1)))); }

void fnIsTabla(Args& a) {
    DataDictionary& d = dictOf(a);
    const auto e = d.find(argText(a, 1));
    if (!e) return a.ret(Value(false));
    const Value conn = dict::connectionFor(a.vm(), d.dataSource(e->name, false, false));
    ConnectionProtocol* p = protocolOf(conn);
    a.ret(Value(p != nullptr && p->hasTable(a.vm(), conn, e->storedName())));
}

void fnFieldZero(Args& a) { a.ret(Value(dictOf(a).isZeroFilled(argText(a, 1), argText(a, 2)))); }

// Splits a text at a separator, each piece as it stands.
Value splitAt(std::string_view text, char separator) {
    Value out(Array::make(0));
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        out.array().push(Value(std::string(text.substr(start, at == std::string_view::npos ? at : at - start))));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

void fnGetLinkTable(Args& a) {
    DataDictionary& d = dictOf(a);
    if (!d.isLoaded()) d.load();
    const std::string key = upperName(argText(a, 1)) + "." + upperName(argText(a, 2));
    const std::size_t element = static_cast<std::size_t>(std::max<std::int64_t>(1, a.integer(3, 1)));
    for (const Value& l : d.linkList().array().items()) {
        if (cellText(item(l, 1)) != key) continue;
        const Value& v = item(l, element + 1);
        if (v.isText() && v.text().find(',') != std::string_view::npos) return a.ret(splitAt(v.text(), ','));
        if (v.isText() && a.logical(4, false)) return a.ret(splitAt(v.text(), '+'));
        return a.ret(v);
    }
    a.ret(Value());
}

std::vector<Value> linksOf(Args& a) {
    DataDictionary& d = dictOf(a);
    if (!d.isLoaded()) d.load();
    const std::string prefix = upperName(argText(a, 1)) + ".";
    std::vector<Value> out;
    for (const Value& l : d.linkList().array().items())
        if (cellText(item(l, 1)).starts_with(prefix)) out.push_back(l);
    return out;
}

void fnGetLinks(Args& a) { a.ret(Value(Array::of(linksOf(a)))); }
void fnNGetLinks(Args& a) { a.ret(Value(static_cast<long long>(linksOf(a).size()))); }

void fnLoadCamposOpc(Args& a) { a.ret(dictOf(a).loadFieldOptions()); }

void fnGetOptions(Args& a) {
    a.ret(textList(dictOf(a).options(argText(a, 1), argText(a, 2), a.logical(3, false), a.logical(4, false))));
}

// SAYOPTIONS(table, field, value, flag, options): " " + the title of the
// option the value begins, or " " + the value.
void fnSayOptions(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings settings(vm);
    const Value& value = a[3];
    if (!value.isText()) {
        std::string shown = cellText(value);
        if (value.isLogical()) shown = value.logical() ? ".T." : ".F.";
        return a.ret(Value(" " + shown));
    }
    std::vector<std::string> titles;
    std::vector<Value> colours;
    if (a.isArray(5)) {
        for (const Value& t : a[5].array().items()) titles.push_back(cellText(t));
    } else {
        titles = dictOf(a).options(argText(a, 1), argText(a, 2), false, false, &colours);
    }
    const std::string wanted = platform::cp1252Upper(trimBlanks(value.text()));
    settings.set("nClrOptions", Value(0));
    if (!wanted.empty())
        for (std::size_t i = 0; i < titles.size(); ++i) {
            if (platform::cp1252Upper(titles[i].substr(0, wanted.size())) != wanted) continue;
            if (i < colours.size()) settings.set("nClrOptions", colours[i]);
            return a.ret(Value(" " + std::string(trimBlanks(titles[i]))));
        }
    a.ret(Value(" " + std::string(value.text())));
}

void fnZxGetPicture(Args& a) {
    const Value list = kit::ZxSettings(a.vm()).get("aPicture");
    const std::string t = upperName(argText(a, 1)), f = upperName(argText(a, 2));
    if (list.isArray())
        for (const Value& p : list.array().items())
            if (upperName(cellText(item(p, 1))) == t && upperName(cellText(item(p, 2))) == f) return a.ret(item(p, 3));
    a.ret(Value());
}

// ZXDELPICTURE(code, table, field): a code typed up to a separator of its
// mask loses that separator.
void fnZxDelPicture(Args& a) {
    const std::string code = a.isText(1) ? std::string(a.text(1)) : std::string("000-001-  ");
    const std::string table = a.isText(2) ? std::string(a.text(2)) : std::string("ZXGRU");
    const std::string field = a.isText(3) ? std::string(a.text(3)) : std::string("GRU_CODIGO");
    const Value mask = a.vm().call("ZXGETPICTURE", {Value(table), Value(field)});
    std::string trimmed(trimBlanks(code));
    if (mask.isText() && !trimmed.empty() && trimmed.size() <= mask.text().size() &&
        trimmed.back() == mask.text()[trimmed.size() - 1])
        trimmed.pop_back();
    if (trimmed.size() < code.size()) trimmed.append(code.size() - trimmed.size(), ' ');
    a.ret(Value(trimmed));
}

void fnDeleteSql(Args& a) {
    if (!a.vm().registry().has("SQLDELETE")) return a.ret(Value(false));
    a.ret(a.vm().call("SQLDELETE", {a[1], a[2], a[3]}));
}

void fnAbrir(Args& a) {
    showInfoBox(common::mi(a.vm(), "ABRIR NO PARA SQL", 13), defaultBoxCaption());
    a.ret(Value());
}

void fnModyStruct(Args& a) {
    modifyStructureClose(a.vm());
    a.ret(Value(true));
}

void fnCloseTabla(Args& a) {
    if (!a.isObject(1)) return a.ret(Value(false));
    a.vm().send(a[1], "End");
    a.ret(Value(true));
}

}  // namespace

void registerDataDictionary(xbase::Registry& reg) {
    reg.add("LOADTABLAS", &fnLoadTablas);
    reg.add("GETTABLES", &fnGetTables);
    reg.add("ZXGETTABLES", &fnZxGetTables);
    reg.add("RELEASETABLES", &fnReleaseTables);
    reg.add("GETDSN", &fnGetDsn);
    reg.add("ADDTABLE", &fnAddTable);
    reg.add("PUTDSN", &fnPutDsn);
    reg.add("SETDSNTABLE", &fnSetDsnTable);
    reg.add("GETTABLENAME", &fnGetTableName);
    reg.add("ISTABLA", &fnIsTabla);
    reg.add("FIELDZERO", &fnFieldZero);
    reg.add("GETLINKTABLE", &fnGetLinkTable);
    reg.add("GETLINKS", &fnGetLinks);
    reg.add("NGETLINKS", &fnNGetLinks);
    reg.add("LOADCAMPOSOPC", &fnLoadCamposOpc);
    reg.add("GETOPTIONS", &fnGetOptions);
    reg.add("SAYOPTIONS", &fnSayOptions);
    reg.add("ZXGETPICTURE", &fnZxGetPicture);
    reg.add("ZXDELPICTURE", &fnZxDelPicture);
    reg.add("DELETESQL", &fnDeleteSql);
    reg.add("ABRIR", &fnAbrir);
    reg.add("MODYSTRUCT", &fnModyStruct);
    reg.add("CLOSETABLA", &fnCloseTabla);
    registerTableCheck(reg);
}

}  // namespace zx::db
