// What the form's modes and its save share: the cursor's fields, key
// conditions built as typed row values, and the script hooks by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class ClassBuilder;
class Registry;
}  // namespace zx::xbase

namespace zx::forms {

struct CursorField {
    std::string name;  // upper case
    char type = 'C';
    int length = 0;
};

std::vector<CursorField> cursorFields(xbase::Vm& vm, const xbase::Value& cursor);
// The comma list split, trimmed and upper-cased ("+" separates as well).
std::vector<std::string> splitFields(std::string_view list);
// The form's member by name (NIL when missing).
xbase::Value formValue(xbase::Vm& vm, const xbase::Value& form, std::string_view name);
void setFormValue(xbase::Vm& vm, const xbase::Value& form, std::string_view name, const xbase::Value& v);
// Whether the form has a data member of that name.
bool hasFormMember(const xbase::Value& form, std::string_view name);
// " WHERE " + each key field = its SQL literal (taken from the form), joined " AND ".
std::string keyCondition(xbase::Vm& vm, const xbase::Value& form, std::string_view fields);
// The form's primary key list (cPrimary, else the cursor's, else the first field).
std::string primaryOf(xbase::Vm& vm, const xbase::Value& form);
// The audit event through AUDITAR's script; false when the script answered
// false (its row could not be written).
bool audit(xbase::Vm& vm, const xbase::Value& form, std::string_view code);
// The number after `largest` for a numbered field (a number plus one; a
// code's tail plus one, zero-filled to the field's width with `zero`).
xbase::Value nextNumber(const CursorField& info, bool zero, xbase::Value largest);
// The cursor's description of one of the form's fields (empty when unknown).
CursorField formField(xbase::Vm& vm, const xbase::Value& form, const std::string& name);
// aCopyEdit := the form's values as they stand (what Cancel compares with).
void copyEdit(xbase::Vm& vm, const xbase::Value& form);

// Load(option): the cursor's record into the form in that mode; an
// include keeps the fields named in `keep` (repeated and numbered ones).
xbase::Value loadRecord(xbase::Vm& vm, const xbase::Value& form, int option,
                        const xbase::Value& keep = xbase::Value());
// LockTable / UnLockTable: the form's hold on its cursor's table, once per
// form (lLock).
bool lockFormTable(xbase::Vm& vm, const xbase::Value& form);
void unlockFormTable(xbase::Vm& vm, const xbase::Value& form);

void addModeMethods(xbase::ClassBuilder& b);
void addSaveMethods(xbase::ClassBuilder& b);
void registerMemoFunctions(xbase::Registry& reg);

}  // namespace zx::forms
