// The trace of the connection layer: warnings meant for whoever looks after
// the installation (a connection file others can read), never for the user
// at the screen. Lines go to standard error unless a sink is installed
// (tests install one). Nothing written here ever holds a password.
#pragma once

#include <functional>
#include <string_view>

namespace zx::db {

// A line of Windows-1252 text.
using TraceSink = std::function<void(std::string_view line)>;

// Installs a sink; an empty one goes back to standard error. Answers the
// previous sink.
TraceSink setConnectionTraceSink(TraceSink sink);

void traceConnection(std::string_view line);

// Writes the line only the first time this key is traced in the run.
void traceConnectionOnce(std::string_view key, std::string_view line);

// Forgets which keys were traced (tests).
void resetConnectionTraceOnce();

}  // namespace zx::db
