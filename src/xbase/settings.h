// SET state of the VM and the SET() numbers.
//
// Start state (the program's own): EXACT OFF, FIXED OFF, DECIMALS 2,
// DATE FORMAT "dd/mm/yyyy" with CENTURY ON, EPOCH 1900, EXCLUSIVE ON,
// SOFTSEEK OFF, DELETED OFF.
#pragma once

#include <string>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

class Vm;

// SET() numbers as the xBase convention numbers them (_SET_xxx).
namespace setid {
inline constexpr int Exact = 1;
inline constexpr int Fixed = 2;
inline constexpr int Decimals = 3;
inline constexpr int DateFormat = 4;
inline constexpr int Epoch = 5;
inline constexpr int Path = 6;
inline constexpr int Default = 7;
inline constexpr int Exclusive = 8;
inline constexpr int SoftSeek = 9;
inline constexpr int Unique = 10;
inline constexpr int Deleted = 11;
inline constexpr int Cancel = 12;
inline constexpr int Debug = 13;
inline constexpr int Typeahead = 14;
inline constexpr int Color = 15;
inline constexpr int Cursor = 16;
inline constexpr int Console = 17;
inline constexpr int Alternate = 18;
inline constexpr int AltFile = 19;
inline constexpr int Device = 20;
inline constexpr int Extra = 21;
inline constexpr int ExtraFile = 22;
inline constexpr int Printer = 23;
inline constexpr int PrintFile = 24;
inline constexpr int Margin = 25;
inline constexpr int Bell = 26;
inline constexpr int Confirm = 27;
inline constexpr int Escape = 28;
inline constexpr int Insert = 29;
inline constexpr int Exit = 30;
inline constexpr int Intensity = 31;
inline constexpr int Scoreboard = 32;
inline constexpr int Delimiters = 33;
inline constexpr int DelimChars = 34;
inline constexpr int Wrap = 35;
inline constexpr int Message = 36;
inline constexpr int MCenter = 37;
inline constexpr int ScrollBreak = 38;
inline constexpr int EventMask = 39;
inline constexpr int VideoMode = 40;
inline constexpr int MBlockSize = 41;
inline constexpr int MFileExt = 42;
inline constexpr int StrictRead = 43;
inline constexpr int Optimize = 44;
inline constexpr int AutoOpen = 45;
inline constexpr int AutoOrder = 46;
inline constexpr int AutoShare = 47;
inline constexpr int Language = 100;
inline constexpr int IdleRepeat = 101;
inline constexpr int FileCase = 102;
inline constexpr int DirCase = 103;
inline constexpr int DirSeparator = 104;
inline constexpr int Eof = 105;
inline constexpr int HardCommit = 106;
inline constexpr int ForceOpt = 107;
inline constexpr int DbfLockScheme = 108;
inline constexpr int DefExtensions = 109;
inline constexpr int Eol = 110;
inline constexpr int TrimFileName = 111;
inline constexpr int CodePage = 114;
inline constexpr int TimeFormat = 116;
inline constexpr int DbCodePage = 117;
// Our own number for CENTURY (no standard number exists; __SETCENTURY()
// is the usual way).
inline constexpr int Century = 200;
inline constexpr int Last = 200;
}  // namespace setid

class Settings {
public:
    Settings();

    // Typed state read on hot paths.
    bool exact = false;
    bool fixed = false;
    int decimals = 2;
    std::string dateFormat = "dd/mm/yyyy";
    bool century = true;
    int epoch = 1900;
    bool exclusive = true;
    bool softSeek = false;
    bool deleted = false;

    // SET(n): the current value (NIL for unknown numbers).
    Value get(int n) const;
    // SET(n, v): sets and returns the previous value. A value of the wrong
    // type for a typed setting is ignored (the setting keeps its value), as
    // xBase does. ON/OFF texts are accepted for logical settings.
    Value set(int n, const Value& v);

    // __SETCENTURY: turns yy into yyyy in the date format (or back).
    void setCentury(bool on);

    // Called whenever DECIMALS changes (the VM keeps its cached copy).
    void (*onDecimalsChanged)(int) = nullptr;

private:
    std::vector<Value> other_;  // untyped settings, by number
};

}  // namespace zx::xbase
