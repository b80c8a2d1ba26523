// Stands in for systemctl where the machine does not run systemd: answers
// "is-active -- UNIT", "start -- UNIT" and "stop -- UNIT" as systemctl does.
// The active units are the lines of the file named by ZX_FAKE_UNITS
// ("init.scope" when it is not set); every call is appended to the file
// named by ZX_FAKE_CALLS when that is set.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

int main(int argc, char** argv) {
    if (const char* calls = std::getenv("ZX_FAKE_CALLS")) {
        std::ofstream log(calls, std::ios::app);
        for (int i = 1; i < argc; ++i) log << (i > 1 ? " " : "") << argv[i];
        log << "\n";
    }
    if (argc != 4 || std::string(argv[2]) != "--") return 2;
    const std::string verb = argv[1], unit = argv[3];
    const char* stateFile = std::getenv("ZX_FAKE_UNITS");
    std::set<std::string> active;
    if (stateFile) {
        std::ifstream in(stateFile);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) active.insert(line);
    } else {
        active.insert("init.scope");
    }
    if (verb == "is-active") {
        const bool on = active.count(unit) > 0;
        std::cout << (on ? "active" : "inactive") << "\n";
        return on ? 0 : 3;
    }
    if ((verb != "start" && verb != "stop") || !stateFile) return 1;
    if (verb == "start") active.insert(unit);
    else active.erase(unit);
    std::ofstream out(stateFile, std::ios::trunc);
    for (const std::string& u : active) out << u << "\n";
    return 0;
}
