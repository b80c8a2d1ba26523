#include "db/connection_trace.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "platform/codec.h"

namespace zx::db {

namespace {

TraceSink& sink() {
    static TraceSink s;
    return s;
}

std::set<std::string>& tracedKeys() {
    static std::set<std::string> keys;
    return keys;
}

}  // namespace

TraceSink setConnectionTraceSink(TraceSink s) { return std::exchange(sink(), std::move(s)); }

void traceConnection(std::string_view line) {
    if (sink()) return sink()(line);
    const std::string text = platform::cp1252ToUtf8(line);
    std::fprintf(stderr, "zx db: %s\n", text.c_str());
}

void traceConnectionOnce(std::string_view key, std::string_view line) {
    if (!tracedKeys().emplace(key).second) return;
    traceConnection(line);
}

void resetConnectionTraceOnce() { tracedKeys().clear(); }

}  // namespace zx::db
