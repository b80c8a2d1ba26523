#include "xbase/memory_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/date.h"
#include "xbase/memvars.h"
#include "xbase/number.h"
#include "xbase/settings.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::xbase {

using platform::trimBlanks;

using namespace zx::platform::literals;

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kNameBytes = 11;  // 10 characters and a NUL
constexpr unsigned char kText = 'C' + 128;
constexpr unsigned char kNumber = 'N' + 128;
constexpr unsigned char kDate = 'D' + 128;
constexpr unsigned char kLogical = 'L' + 128;
constexpr char kEnd = 0x1A;

void putDouble(std::string& out, double d) {
    auto bits = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

double getDouble(std::string_view in) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
    return std::bit_cast<double>(bits);
}

void putHeader(std::string& out, std::string_view name, unsigned char type, unsigned lo, unsigned hi) {
    std::size_t start = out.size();
    out.append(kHeaderSize, '\0');
    std::memcpy(out.data() + start, name.data(), std::min(name.size(), kNameBytes - 1));
    out[start + 11] = static_cast<char>(type);
    out[start + 16] = static_cast<char>(lo & 0xFF);
    out[start + 17] = static_cast<char>(hi & 0xFF);
}

bool isNameByte(unsigned char c, bool first) noexcept {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
    if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;  // accented letters of the code page
    if (platform::cp1252Lower(c) >= 0xC0) return true;     // Ÿ: names are saved upper case, ÿ too
    return !first && c >= '0' && c <= '9';
}

[[noreturn]] void corrupt(std::string_view what, std::string_view variable) {
    std::string text = std::string("Archivo de memoria dañado"_w) + ": " + std::string(what);
    if (!variable.empty()) text += std::string(" (variable ") + std::string(variable) + ")";
    throw MemoryFileError(MemoryFileError::Kind::Corrupt, text, std::string(variable));
}

[[noreturn]] void truncated(std::string_view variable) {
    std::string text = "Archivo de memoria incompleto";
    if (!variable.empty()) text += std::string(" (variable ") + std::string(variable) + ")";
    else text += std::string(": falta la marca de fin"_w);
    throw MemoryFileError(MemoryFileError::Kind::Truncated, text, std::string(variable));
}

}  // namespace

bool isMemoryFileType(const Value& v) noexcept {
    const Value& x = v.deref();
    return x.isText() || x.isNumber() || x.isDate() || x.isLogical();
}

std::string encodeMemoryFile(std::span<const MemoryVariable> variables) {
    std::string out;
    for (const MemoryVariable& var : variables) {
        const Value& v = var.value.deref();
        std::string name = platform::cp1252Upper(var.name);
        if (name.size() > kNameBytes - 1) name.resize(kNameBytes - 1);
        if (v.isText()) {
            std::string_view t = v.text();
            if (t.size() > kMemoryFileMaxText) {
                throw MemoryFileError(MemoryFileError::Kind::TextTooLong,
                                      "Texto demasiado largo para un archivo de memoria: " + name + " (" +
                                          std::to_string(t.size()) + " caracteres, " +
                                          std::string("máximo "_w) + std::to_string(kMemoryFileMaxText) + ")",
                                      name);
            }
            std::size_t len = t.size() + 1;
            putHeader(out, name, kText, static_cast<unsigned>(len & 0xFF), static_cast<unsigned>(len >> 8));
            out.append(t);
            out.push_back('\0');
        } else if (v.isNumber()) {
            int dec = std::clamp(v.decimals(), 0, 255);
            int width = v.width() > 0 ? v.width() : defaultNumberWidth(v.num());
            int display = std::clamp(width + (dec > 0 ? dec + 1 : 0), 1, 255);
            putHeader(out, name, kNumber, static_cast<unsigned>(display), static_cast<unsigned>(dec));
            putDouble(out, v.num());
        } else if (v.isDate()) {
            putHeader(out, name, kDate, 8, 0);
            putDouble(out, static_cast<double>(v.julian()));
        } else if (v.isLogical()) {
            putHeader(out, name, kLogical, 1, 0);
            out.push_back(v.logical() ? '\1' : '\0');
        }
    }
    out.push_back(kEnd);
    return out;
}

std::vector<MemoryVariable> decodeMemoryFile(std::string_view bytes) {
    std::vector<MemoryVariable> out;
    std::size_t pos = 0;
    for (;;) {
        if (pos >= bytes.size()) truncated({});
        if (bytes[pos] == kEnd) break;  // what follows the end mark is not read
        if (bytes.size() - pos < kHeaderSize) truncated({});
        std::string_view header = bytes.substr(pos, kHeaderSize);
        std::size_t nameLen = header.substr(0, kNameBytes).find('\0');
        if (nameLen == std::string_view::npos) corrupt("nombre sin terminar", {});
        std::string_view rawName = header.substr(0, nameLen);
        if (rawName.empty()) corrupt("variable sin nombre", {});
        for (std::size_t i = 0; i < rawName.size(); ++i)
            if (!isNameByte(static_cast<unsigned char>(rawName[i]), i == 0)) corrupt("nombre no válido"_w, {});
        std::string name = platform::cp1252Upper(rawName);
        auto type = static_cast<unsigned char>(header[11]);
        auto lo = static_cast<unsigned char>(header[16]);
        auto hi = static_cast<unsigned char>(header[17]);
        pos += kHeaderSize;
        std::string_view rest = bytes.substr(pos);
        Value value;
        switch (type) {
            case kText: {
                std::size_t len = lo | (static_cast<std::size_t>(hi) << 8);
                if (len == 0) corrupt("texto sin longitud", name);
                if (rest.size() < len) truncated(name);
                if (rest[len - 1] != '\0') corrupt("texto sin terminar", name);
                value = Value(rest.substr(0, len - 1));
                pos += len;
                break;
            }
            case kNumber: {
                if (rest.size() < 8) truncated(name);
                double d = getDouble(rest);
                if (!std::isfinite(d)) corrupt("número no válido"_w, name);
                int dec = hi;
                int width = dec > 0 ? lo - dec - 1 : lo;
                value = Value::number(d, width > 0 ? width : defaultNumberWidth(d), dec);
                pos += 8;
                break;
            }
            case kDate: {
                if (rest.size() < 8) truncated(name);
                double d = getDouble(rest);
                if (!(d == 0.0 || (d == std::trunc(d) && d > 0 && d < 2147483647.0 &&
                                   isValidJulian(static_cast<std::int32_t>(d)))))
                    corrupt("fecha no válida"_w, name);
                value = Value::date(static_cast<std::int32_t>(d));
                pos += 8;
                break;
            }
            case kLogical:
                if (rest.empty()) truncated(name);
                value = Value(rest[0] != '\0');
                pos += 1;
                break;
            default: corrupt("tipo desconocido", name);
        }
        out.push_back(MemoryVariable{std::move(name), std::move(value)});
    }
    return out;
}

std::filesystem::path memoryFilePath(Vm& vm, std::string_view fileText) {
    std::string text(trimBlanks(fileText));
    std::size_t lastSep = text.find_last_of("\\/");
    std::size_t dot = text.find_last_of('.');
    if (dot == std::string::npos || (lastSep != std::string::npos && dot < lastSep)) text += ".mem";
    std::filesystem::path base;
    const Value def = vm.settings().get(setid::Default);
    if (def.isText() && !trimBlanks(def.text()).empty()) base = platform::resolvePath(trimBlanks(def.text()));
    return platform::resolvePath(text, base);
}

std::size_t saveMemoryFile(Vm& vm, const std::filesystem::path& file, std::string_view mask, bool include) {
    std::string m = platform::cp1252Upper(trimBlanks(mask));
    std::vector<Symbol*> privates;
    std::vector<Symbol*> publics;
    for (const Memvars::Visible& v : vm.memvars().visible()) (v.isPublic ? publics : privates).push_back(v.symbol);
    std::reverse(privates.begin(), privates.end());  // outermost first
    std::vector<MemoryVariable> vars;
    for (const auto* list : {&privates, &publics}) {
        for (Symbol* s : *list) {
            if (!s->memvar || !isMemoryFileType(s->memvar->value)) continue;
            bool match = m.empty() || nameMatchesMask(m, s->name);
            if (match != include) continue;
            vars.push_back(MemoryVariable{s->name, s->memvar->value.deref()});
        }
    }
    std::string bytes = encodeMemoryFile(vars);
    try {
        platform::writeFileAtomic(file, bytes);
    } catch (const platform::IoError& e) {
        throw MemoryFileError(MemoryFileError::Kind::Write,
                              "No se pudo grabar el archivo de memoria: " + std::string(e.what()), {}, e.osCode);
    }
    return vars.size();
}

std::vector<MemoryVariable> restoreMemoryFile(Vm& vm, const std::filesystem::path& file, bool additive) {
    std::string bytes;
    try {
        bytes = platform::readFile(file);
    } catch (const platform::IoError& e) {
        throw MemoryFileError(MemoryFileError::Kind::Open,
                              "No se pudo leer el archivo de memoria: " + std::string(e.what()), {}, e.osCode);
    }
    std::vector<MemoryVariable> vars;
    try {
        vars = decodeMemoryFile(bytes);
    } catch (const MemoryFileError& e) {
        throw MemoryFileError(e.kind, std::string(e.what()) + ": " + platform::pathToText(file), e.variable);
    }
    Memvars& mv = vm.memvars();
    for (const MemoryVariable& var : vars) {
        Symbol& s = *vm.symbol(var.name);
        if (additive) mv.put(s, var.value);
        else mv.declarePrivate(s, var.value);
    }
    return vars;
}

}  // namespace zx::xbase
