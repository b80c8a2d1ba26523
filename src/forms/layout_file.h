// Form layout files (".EDT"): the place, size, colours, font and caption of
// each control of a window, kept apart from the script that creates them.
//
// The text is lines separated by carriage return and line feed (a reader
// drops the carriage returns and splits at line feeds); each line is fields
// separated by "|", and a written line ends with "|":
//
//   window:  class|1|top|left|width|height|back|text|font|1|title|own|
//   control: class|id|top|left|width|height|back|text|font|1|caption|own|
//   font:    FONT|description|
//   help:    FILERTF|help file|
//
// Folder pages' controls follow their folder. Colours are decimal RGB
// numbers, "own" is ".t." when the control takes the configurable
// background colour instead of its own, the font number counts the FONT
// lines from 1 (0: no font). Sizes and positions are pixels at 96 dots per
// inch, used as written.
//
// A field's "|", carriage return and line feed are written as "&#124;",
// "&#13;" and "&#10;" (and an "&#" that is text as "&#38;#"), so a caption
// holding them comes back whole; other text is written as it is, so older
// files read the same.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/font_desc.h"

namespace zx::forms {

// One line: its fields, unescaped (Windows-1252).
struct LayoutLine {
    std::vector<std::string> fields;

    // Field n counted from 1; empty when the line is shorter.
    std::string_view field(std::size_t n) const {
        return n >= 1 && n <= fields.size() ? std::string_view(fields[n - 1]) : std::string_view();
    }
    // Field n as a whole number (0 when absent or not a number).
    long long number(std::size_t n) const;
    bool isFont() const { return !fields.empty() && fields[0] == "FONT"; }
    bool isHelp() const { return !fields.empty() && fields[0] == "FILERTF"; }
    // Field 12 is ".t." (own background colour).
    bool ownColor() const;
};

std::string escapeField(std::string_view text);
std::string unescapeField(std::string_view text);

// The lines of a layout text; empty lines are left out.
std::vector<LayoutLine> parseLayout(std::string_view text);
// One line as written: each field escaped and followed by "|".
std::string layoutLineText(const LayoutLine& line);
// The whole text: the lines joined with carriage return and line feed.
std::string layoutText(const std::vector<LayoutLine>& lines);

// A font's description: the creation values of a TFont in its
// constructor's order (face, width, height, from-user, bold, escapement,
// orientation, weight, italic, underline, strike-out, character set and
// three zeros).
std::string fontDescription(const kit::FontDesc& font);
// Reads a description: that text (at least 15 values), or one in braces
// holding face, width, height, bold, weight and italic. Nothing for any
// other text.
std::optional<kit::FontDesc> parseFontDescription(std::string_view text);

// The text of a number as a layout writes it (no blanks, no decimals
// unless it has them).
std::string numberText(double value);

}  // namespace zx::forms
