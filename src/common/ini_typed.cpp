#include "common/ini_typed.h"

#include "common/convert_value.h"
#include "common/ini_reader.h"
#include "common/messages_text.h"

namespace zx::common {

using xbase::Value;

Value getIni(xbase::Vm& vm, const std::filesystem::path& file, std::string_view key, const Value& otherwise) {
    std::string found;
    if (std::optional<std::string> v = iniValue(file, key)) found = std::move(*v);
    Value result(found);
    const bool typed = !isEmptyValue(otherwise) || otherwise.isLogical();
    if (found.empty() && typed) result = otherwise;
    if (typed && !isEmptyValue(result)) result = convertValue(vm, result, typeLetterOf(otherwise));
    return result;
}

}  // namespace zx::common
