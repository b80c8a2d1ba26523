// How the runtime reaches table fields. The table engine installs a
// FieldHook; until then the VM uses a hook that knows no fields and no
// aliases.
//
// An unaliased identifier is looked up as a field of the current work area
// first (only while Vm::fieldLookupActive() is true, so expressions cost
// nothing extra while no table is open), then as a memory variable.
// Assignment to an unaliased name goes to the memory variable (creating a
// PRIVATE); fields are assigned through FIELD->name or alias->name.
#pragma once

#include "xbase/value.h"

namespace zx::xbase {

class Vm;
struct Symbol;

class FieldHook {
public:
    virtual ~FieldHook() = default;

    // A field of the current work area named `name`: fill `out`, answer true.
    virtual bool readField(Vm& vm, Symbol& name, Value& out) = 0;
    // FIELD->name := v (current area). Raises its own error when missing.
    virtual void writeField(Vm& vm, Symbol& name, const Value& v) = 0;
    // FIELD->name read (current area). Raises its own error when missing.
    virtual Value readCurrentField(Vm& vm, Symbol& name) = 0;
    // alias->name, alias->name := v. `area` is the alias text (as written,
    // upper case) or an area number.
    virtual Value readAliased(Vm& vm, const Value& area, Symbol& name) = 0;
    virtual void writeAliased(Vm& vm, const Value& area, Symbol& name, const Value& v) = 0;
    // (area)->(expr): selects the area and answers a token that
    // restoreArea() takes to select the previous one again.
    virtual int selectArea(Vm& vm, const Value& area) = 0;
    virtual void restoreArea(Vm& vm, int previous) = 0;
};

// The hook of a VM with no table engine: no fields; aliases raise
// "alias does not exist" (genCode 15, subCode 1002).
class NoFieldHook final : public FieldHook {
public:
    bool readField(Vm&, Symbol&, Value&) override { return false; }
    void writeField(Vm& vm, Symbol& name, const Value& v) override;
    Value readCurrentField(Vm& vm, Symbol& name) override;
    Value readAliased(Vm& vm, const Value& area, Symbol& name) override;
    void writeAliased(Vm& vm, const Value& area, Symbol& name, const Value& v) override;
    int selectArea(Vm& vm, const Value& area) override;
    void restoreArea(Vm&, int) override {}
};

}  // namespace zx::xbase
