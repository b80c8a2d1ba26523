// RUNMDI and ZXCLONEKWS: one program opened several times, each copy with
// its own public window variable. The copy is a compiled program written
// beside the original under the name program + "%" + counter, with the
// variable name replaced by variable + counter, and run by name through the
// script runner.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <optional>
#include <string>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/messages_settings.h"
#include "common/standard_files.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/memvars.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// The text of a compiled program: the plain ".KWS", else the ".KWSX" (the
// compressed bytes and one byte "x"). Nothing when neither can be read.
std::optional<std::string> compiledText(const std::string& base, std::string* pathRead) {
    *pathRead = base + ".KWS";
    if (plainFileExists(*pathRead)) try {
            return platform::readFile(platform::resolvePath(*pathRead));
        } catch (const platform::IoError&) {
            return std::nullopt;
        }
    *pathRead = base + ".KWSX";
    if (!plainFileExists(*pathRead)) return std::nullopt;
    try {
        const std::string data = platform::readFile(platform::resolvePath(*pathRead));
        if (data.empty()) return std::nullopt;
        return xbase::io::tryInflateZlib(std::string_view(data).substr(0, data.size() - 1),
                                         xbase::io::kScriptInflateLimit);
    } catch (const platform::IoError&) {
        return std::nullopt;
    }
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to, bool* found) {
    *found = false;
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        *found = true;
    }
    return text;
}

// ZXCLONEKWS: writes the numbered copy; false (with the reason shown) when
// the program cannot be read or does not name the variable.
bool cloneCompiled(xbase::Vm& vm, const std::string& program, const std::string& variable, std::int64_t counter) {
    const std::string folder = kit::ZxSettings(vm).text("cPathKws");
    std::string path;
    const auto text = compiledText(folder + program, &path);
    if (!text) {
        showMensajeErr(vm, "Archivo " + path + " no pudo ser Leido");
        return false;
    }
    const std::string numbered = variable + std::to_string(counter);
    bool found = false;
    const std::string copy = replacedAll(*text, variable, numbered, &found);
    if (!found) {
        zxWrite("TEMP\\" + program + ".SCR", *text);
        showMensajeErr(vm, "Texto " + variable + numbered + " no Encontrado en " + path);
        return false;
    }
    const std::string target = folder + program + "%" + std::to_string(counter);
    bool written = zxWrite(target + ".KWSX", xbase::io::deflateZlib(copy) + "x");
    if (kit::ZxSettings(vm).logical("lFileX", false)) written = zxWrite(target + ".KWS", copy) && written;
    return written;
}

// The next count of a program in the oZx list `member` of {program,
// count} pairs (1 the first time).
std::int64_t nextCount(xbase::Vm& vm, std::string_view member, const std::string& program) {
    Value list = kit::ZxSettings(vm).get(member);
    if (!list.isArray()) {
        list = Value(Array::make());
        kit::ZxSettings(vm).set(member, list);
    }
    const std::string key = platform::cp1252Upper(program);
    for (Value& item : list.array().items())
        if (item.isArray() && item.array().size() >= 2 && item.array().at(1).isText() &&
            item.array().at(1).text() == key) {
            const std::int64_t count = item.array().at(2).isNumber() ? item.array().at(2).int64() + 1 : 1;
            item.array().items()[1] = Value::integer(count);
            return count;
        }
    list.array().push(Value(Array::of({Value(key), Value::integer(1)})));
    return 1;
}

// Whether the public variable holds an object whose window is open.
bool holdsOpenWindow(xbase::Vm& vm, const std::string& name) {
    xbase::Symbol* symbol = vm.symbol(name);
    if (!symbol || !vm.memvars().exists(*symbol)) return false;
    const Value held = vm.memvars().get(*symbol);
    return held.isObject() && kit::readMember(vm, held, "oWnd").isObject();
}

// ZXRUNMULTI([cProgram], [cVariable], ...) -> what the program answered:
// the first instance is the program itself; while the window variable
// (then variable + 1, + 2 ...) holds an open window the next number is
// tried, and that instance runs a copy of program + "X" whose variable
// name is the numbered one, erased after the run.
void fnZxrunmulti(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string program = a.isText(1) && !a.text(1).empty() ? std::string(a.text(1)) : "ZXCBTEPAGO";
    const std::string variable = a.isText(2) && !a.text(2).empty() ? std::string(a.text(2)) : "oProPagX";
    nextCount(vm, "aContarVar", program);

    int number = 0;
    while (number < 20 && holdsOpenWindow(vm, variable + (number ? std::to_string(number) : std::string()))) ++number;

    const auto raw = a.raw();
    const std::size_t first = std::min<std::size_t>(2, raw.size());
    const std::span<const Value> args(raw.data() + first, std::min<std::size_t>(8, raw.size() - first));
    if (number == 0) return a.ret(runScriptHook(vm, program, args).value);

    const std::string numbered = program + std::to_string(number);
    const std::string copyPath = "DARURAV\\" + numbered + ".KWS";
    if (!plainFileExists(copyPath)) {
        std::string path;
        const auto text = compiledText("DARURAV\\" + program + "X", &path);
        if (!text) {
            showMensajeErr(vm, "Archivo " + path + " no pudo ser Leido");
            return a.ret(Value());
        }
        bool found = false;
        const std::string copy = replacedAll(*text, variable, variable + std::to_string(number), &found);
        if (!found || !zxWrite(copyPath, copy)) {
            showMensajeErr(vm, "Texto " + variable + " no Encontrado en " + path);
            return a.ret(Value());
        }
    }
    Value result = runScriptHook(vm, numbered, args).value;
    std::error_code ec;
    std::filesystem::remove(platform::resolvePath(copyPath), ec);
    a.ret(std::move(result));
}

// ZXCLONEKWS(cProgram, cVariable, nCounter) -> lWritten
void fnZxclonekws(Args& a) {
    a.ret(Value(cloneCompiled(a.vm(), std::string(a.text(1)), std::string(a.text(2)), a.integer(3, 1))));
}

// RUNMDI([cProgram], [cVariable], ...) -> what the copy answered
void fnRunmdi(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string program = a.isText(1) && !a.text(1).empty() ? std::string(a.text(1)) : "ZXCTABCOCONVIEW";
    const std::string variable = a.isText(2) && !a.text(2).empty() ? std::string(a.text(2)) : "oVMobCon";
    const std::int64_t counter = nextCount(vm, "aVarMdi", program);
    kit::ZxSettings(vm).set("nVarMdi", Value::integer(counter));
    if (!cloneCompiled(vm, program, variable, counter)) return a.ret(Value());
    const std::string copy = program + "%" + std::to_string(counter);
    const std::string path = kit::ZxSettings(vm).text("cPathKws") + copy + ".KWSX";
    if (!plainFileExists(path)) {
        showMensajeErr(vm, "Programa " + path + " no Existe");
        return a.ret(Value());
    }
    const auto raw = a.raw();
    const std::size_t first = std::min<std::size_t>(2, raw.size());
    const std::size_t count = std::min<std::size_t>(20, raw.size() - first);
    a.ret(runScriptHook(vm, copy, std::span<const Value>(raw.data() + first, count)).value);
}

}  // namespace

void registerScriptCopies(xbase::Registry& reg) {
    reg.add("RUNMDI", &fnRunmdi);
    reg.add("ZXCLONEKWS", &fnZxclonekws);
    reg.add("ZXRUNMULTI", &fnZxrunmulti);
}

}  // namespace zx::common
