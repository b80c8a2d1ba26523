// What the program says when the MySQL server cannot be reached or
// refuses a connection, said once for a run of refusals: every attempt in
// a row that fails the same way (the start, each table opened, each
// reconnect) is not a new box. A connection that succeeds ends the run.
//
// While a caller that reports the failure itself runs (the MySQL set-up,
// which says it once and then offers its settings dialog or ends a run
// without a screen), the refusals are only noted.
#pragma once

#include <string>
#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::db {

// The text of a refused server connection: the address, and what the
// server or the client library said, in plain words for the usual cases
// (2003 the server does not answer, 1040 too many connections, 1045 the
// login is refused).
std::string refusalText(std::string_view host, unsigned code, std::string_view serverText);

// A refused connection: shown unless the same text was said since the last
// success or a QuietRefusals is alive; always noted as the last refusal.
void sayRefusal(xbase::Vm& vm, std::string_view text);
// A connection was made: the next refusal is said again.
void refusalsOver(xbase::Vm& vm);
// Whether a QuietRefusals is alive.
bool refusalsQuiet(xbase::Vm& vm);
// The last refusal noted since the last success ("" when none).
std::string lastRefusal(xbase::Vm& vm);

class QuietRefusals {
public:
    explicit QuietRefusals(xbase::Vm& vm);
    ~QuietRefusals();
    QuietRefusals(const QuietRefusals&) = delete;
    QuietRefusals& operator=(const QuietRefusals&) = delete;

private:
    xbase::Vm& vm_;
};

// Whether nobody is there to answer a dialog: the program runs without a
// screen and its boxes go to standard error.
bool nobodyToAnswer();

}  // namespace zx::db
