#include "xbase/io/file_stamp.h"

#include <sys/stat.h>

#include <cstdio>

namespace zx::xbase::io {

long julianDayOf(int year, int month, int day) noexcept {
    // Fliegel and Van Flandern's integer form.
    const long a = (14 - month) / 12;
    const long y = year + 4800 - a;
    const long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

long FileStamp::julianDay() const noexcept { return julianDayOf(year, month, day); }

std::string FileStamp::timeText() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
    return buf;
}

FileStamp FileStamp::fromTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    FileStamp s;
    s.year = tm.tm_year + 1900;
    s.month = tm.tm_mon + 1;
    s.day = tm.tm_mday;
    s.hour = tm.tm_hour;
    s.minute = tm.tm_min;
    s.second = tm.tm_sec;
    return s;
}

std::optional<FileStamp> stampOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileStamp::fromTime(st.st_mtime);
}

}  // namespace zx::xbase::io
