// How a value lies in the characters of an edit field: which places take
// what input, where a number's point and thousands separators go, and the
// conversions between a value and those characters, for the edit engine
// (kit/get_editor.h). Values shown without the focus go through the
// runtime's TRANSFORM instead.
#pragma once

#include <string>
#include <vector>

#include "kit/date_format.h"
#include "kit/picture.h"
#include "xbase/value.h"

namespace zx::kit {

struct FieldLayout {
    char type = 'C';
    Picture picture;
    DateFormat dateFormat;
    std::string templ;           // one template character per place
    std::vector<bool> editable;  // places that take input
    // Numbers.
    int decimalPos = -1;  // the place of the decimal point, -1 when none
    int decimals = 0;
    int width = 0;        // whole width of the number the field stands for (sign and point included)
    char decimalChar = '.';
    char thousandsChar = ',';

    std::size_t size() const { return templ.size(); }
    bool isDigitPlace(std::size_t i) const;      // numbers: 9 # $ * places
    bool isThousandsPlace(std::size_t i) const;  // numbers: "," of the template
    int firstEditable() const;                   // -1 when nothing is editable
    int lastEditable() const;
    int nextEditable(int from) const;  // after `from`; -1 when none
    int prevEditable(int from) const;  // before `from`; -1 when none
};

// 'C' (texts and memos), 'N', 'D' or 'L'; 'U' for anything else.
char editType(const xbase::Value& value);

FieldLayout layoutFor(const xbase::Value& value, const Picture& picture, const DateFormat& dateFormat);

// The characters of a number in the field's places. `signChar` is the
// character put before the first digit of a negative number ('-' or '(').
// A number that does not fit fills the places with '*'.
std::string numberText(const FieldLayout& layout, double value, char signChar = '-');
// Thousands places show the separator only between two digits.
void refreshSeparators(const FieldLayout& layout, std::string& buffer);
// The number the places hold: digits of the integer and decimal places,
// negative when a '-' or '(' stands in a digit place.
double readNumber(const FieldLayout& layout, const std::string& buffer);

// Text values: without @R every place is a character of the value (a literal
// of the template replaces it); with @R only editable places are.
std::string textBuffer(const FieldLayout& layout, const std::string& value);
std::string readText(const FieldLayout& layout, const std::string& buffer, const std::string& original);

// Logicals: "T"/"F", or "Y"/"N" with a Y template.
std::string logicalText(const FieldLayout& layout, bool value);

}  // namespace zx::kit
