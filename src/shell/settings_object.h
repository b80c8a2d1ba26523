// TPublic: the program-wide settings object (one instance, published as the
// public variable oZx) and TVar, a smaller open record built the same way.
//
// Both are open records (xbase::openRecordOnError): scripts add members by
// assigning them, and reading a member nobody declared yields NIL.
#pragma once

namespace zx::xbase {
class Registry;
}

namespace zx::shell {

// Declares the class TPUBLIC (and its class function TPUBLIC()).
void defineTPublic(xbase::Registry& reg);

// Declares the class TVAR (and TVAR()).
void defineTVar(xbase::Registry& reg);

}  // namespace zx::shell
