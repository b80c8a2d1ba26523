// The memory a piece of work takes at its peak: the process's high-water
// mark, reset before the work through /proc/self/clear_refs after freed
// memory is given back, less what was resident before it.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace zx::bench {

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
inline long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(in, line))
        if (line.compare(0, k.size(), k) == 0) return std::stol(line.substr(k.size()));
    return 0;
}

// Gives freed memory back first, so that what is resident before a load is
// what is in use, and the load's own pages all count.
inline void resetPeak() {
    ::malloc_trim(0);
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

}  // namespace zx::bench
