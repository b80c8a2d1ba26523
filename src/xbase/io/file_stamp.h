// A file's modification time as xBase shows it: a local date and a time
// text "hh:mm:ss".
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace zx::xbase::io {

struct FileStamp {
    int year = 0, month = 0, day = 0;     // local calendar date
    int hour = 0, minute = 0, second = 0;  // local time of day

    // Julian day number of the date (2451545 is 1 January 2000).
    long julianDay() const noexcept;
    // "hh:mm:ss"
    std::string timeText() const;

    static FileStamp fromTime(std::time_t t);
};

// Julian day number of a proleptic Gregorian date.
long julianDayOf(int year, int month, int day) noexcept;

// The modification stamp of a file or folder, or nothing when it is missing.
std::optional<FileStamp> stampOf(const std::filesystem::path& p);

}  // namespace zx::xbase::io
