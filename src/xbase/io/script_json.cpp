// HB_JSONENCODE / HB_JSONDECODE: hashes and arrays to JSON text (UTF-8, as
// files and services carry it) and back; texts inside stay Windows-1252.
#include <cmath>
#include <vector>

#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/hash.h"
#include "xbase/io/json.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/number.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::xbase::io {

namespace {

constexpr int kMaxDepth = 512;

std::string keyText(const Value& key) {
    if (key.isText()) return std::string(key.text());
    if (key.isNumber()) return numberText(key);
    if (key.isDate()) return dateToDtos(key.julian());
    if (key.isLogical()) return key.logical() ? "true" : "false";
    return {};
}

// Values that JSON cannot carry (blocks, objects, pointers) and arrays or
// hashes that contain themselves become null.
JsonValue toJson(const Value& v, std::vector<const void*>& path) {
    switch (v.kind()) {
        case Kind::Logical: return JsonValue(v.logical());
        case Kind::Number: return JsonValue(v.num(), v.decimals());
        case Kind::Date: return JsonValue(v.julian() == 0 ? std::string() : dateToDtos(v.julian()));
        case Kind::Text:
        case Kind::Memo: return JsonValue(std::string(v.text()));
        case Kind::Ref: return toJson(v.deref(), path);
        case Kind::Array:
        case Kind::Hash: {
            for (const void* p : path)
                if (p == v.identity()) return JsonValue();
            if (path.size() >= kMaxDepth) return JsonValue();
            path.push_back(v.identity());
            JsonValue out;
            if (v.isArray()) {
                out = JsonValue::array();
                for (const Value& item : v.arrayRc()->items()) out.push(toJson(item, path));
            } else {
                out = JsonValue::object();
                for (const auto& e : v.hash().entries()) out.set(keyText(e.key), toJson(e.value, path));
            }
            path.pop_back();
            return out;
        }
        default: return JsonValue();
    }
}

// A number written without decimals that is not a 64-bit integer (1e20)
// takes the program's SET DECIMALS decimals.
Value fromJson(const JsonValue& j, int decimals) {
    switch (j.kind()) {
        case JsonValue::Kind::Null: return Value();
        case JsonValue::Kind::Bool: return Value::logical(j.asBool());
        case JsonValue::Kind::Number: {
            const double d = j.asNumber();
            if (j.decimals() == 0 && std::fabs(d) < 9.2e18) return Value::integer(static_cast<std::int64_t>(d));
            if (j.decimals() > 0) return Value::numberDec(d, j.decimals());
            return Value::numberDec(d, decimals);
        }
        case JsonValue::Kind::String: return Value::text(j.text());
        case JsonValue::Kind::Array: {
            auto arr = Array::make(0);
            for (const auto& item : j.items()) arr->push(fromJson(item, decimals));
            return Value(arr);
        }
        case JsonValue::Kind::Object: {
            auto hash = Hash::make();
            for (std::size_t i = 0; i < j.size(); ++i) hash->set(Value::text(j.keys()[i]), fromJson(j.items()[i], decimals));
            return Value(hash);
        }
    }
    return Value();
}

// HB_JSONENCODE(xValue, [lHuman]) -> cJson
void fnHbJsonencode(Args& a) {
    std::vector<const void*> path;
    a.ret(Value::text(writeJson(toJson(a.arg(1), path), a.logical(2, false))));
}

// HB_JSONDECODE(cJson, [@xValue]) -> xValue, or with @xValue the number of
// bytes decoded (0 when the text is not JSON; xValue is then NIL).
void fnHbJsondecode(Args& a) {
    const bool byRef = a.isRef(2);
    if (!a.isText(1)) {
        a.setRef(2, Value());
        return a.ret(byRef ? Value::integer(0) : Value());
    }
    try {
        std::size_t used = 0;
        Value v = fromJson(parseJsonPrefix(a.text(1), used), a.vm().settings().decimals);
        if (byRef) {
            a.setRef(2, std::move(v));
            a.ret(Value::integer(static_cast<std::int64_t>(used)));
        } else {
            a.ret(std::move(v));
        }
    } catch (const JsonError&) {
        a.setRef(2, Value());
        a.ret(byRef ? Value::integer(0) : Value());
    }
}

}  // namespace

void registerJsonFunctions(Registry& reg) {
    reg.add("HB_JSONENCODE", &fnHbJsonencode);
    reg.add("HB_JSONDECODE", &fnHbJsondecode);
}

}  // namespace zx::xbase::io
