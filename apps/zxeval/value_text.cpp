#include "value_text.h"

#include "xbase/runtime.h"

namespace zx::zxeval {

using namespace zx::xbase;

namespace {
std::string escaped(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

std::string renderValue(const Value& value) {
    const Value& v = value.deref();
    std::string out(1, v.typeLetter());
    out += '\t';
    switch (v.kind()) {
        case Kind::Nil: out += "NIL"; break;
        case Kind::Logical: out += v.logical() ? ".T." : ".F."; break;
        case Kind::Number: out += numberText(v); break;
        case Kind::Date: out += dateToDtos(v.julian()); break;
        case Kind::Text:
        case Kind::Memo: out += escaped(v.text()); break;
        case Kind::Array: out += "{" + std::to_string(v.array().size()) + "}"; break;
        case Kind::Hash: out += "{=>" + std::to_string(v.hash().size()) + "}"; break;
        case Kind::Block: out += "{||...}"; break;
        case Kind::Object: out += v.object().cls().symbol()->name; break;
        case Kind::Pointer: out += v.handle().typeName(); break;
        case Kind::Ref: break;
    }
    return out;
}

std::string renderError(const Value& error) {
    std::string out = "E\t";
    if (isErrorObject(error)) out += escaped(ErrorView(error).summary());
    else out += "0|0|" + escaped(renderValue(error)) + "|BREAK";
    return out;
}

}  // namespace zx::zxeval
