// The members of Ttable that ask its catalogue and the server about the
// cursor's table (counts, maxima, indexes, exclusions, pictures), the
// members that answer about the object itself (IsDef, UpDateFields, aFill),
// and what the constructor, FieldGet and Delete add around their engine's
// work: the class's defaults taken from the settings object, the statement
// file, the logical columns, the last row's values past the end and the
// refusal of a delete that would leave rows pointing at nothing.
#pragma once

#include <string_view>

namespace zx::xbase {
class ClassBuilder;
class Vm;
}  // namespace zx::xbase

namespace zx::table {

// Adds (or wraps) those members on Ttable's class; call after the other
// member groups, since it wraps New, FieldGet and Delete as they stand.
void addCatalogMembers(xbase::ClassBuilder& cls);

// The box of an opening whose statement gave no structure: the SQL goes
// to the clipboard and the text is shown under "Expresión Inválida sin
// Estructura " and the running script program.
void showNoStructureBox(xbase::Vm& vm, std::string_view sql, std::string_view text);

}  // namespace zx::table
