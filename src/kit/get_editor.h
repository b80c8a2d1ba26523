// The edit engine of an xBase GET: a buffer of characters laid out by the
// picture, a caret, and the editing keys, with no window attached. Values
// are the runtime's: texts (memos too), numbers, dates and logicals.
//
// Without the focus the buffer shows the value through the whole picture,
// as TRANSFORM shows it.
// With the focus it holds the edit layout: literals of the template stay in
// place and the caret only stops on places that take input, plus one
// position after the last place. Numbers edit with a plain '-' sign (the
// DB/CR, parenthesis, blank-when-zero and left-justify forms are for
// display), their thousands separators show between digits, and the first
// key typed into a number (or into any field with @K) replaces the whole
// contents. A decimal key ('.' or ',') right-aligns the integer part and
// moves the caret to the decimals.
//
// Insert mode shifts the characters of the caret's run of places (places
// between two literals; for a number its integer or its decimal part) and
// refuses a character that would push a non-blank one out. Backspace and
// Delete close the run up again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/date_format.h"
#include "kit/field_layout.h"
#include "kit/picture.h"
#include "xbase/settings.h"
#include "xbase/value.h"

namespace zx::kit {

class GetEditor {
public:
    GetEditor(xbase::Value value, std::string_view picture, DateFormat dateFormat = {});

    // Starts editing: edit layout, caret on the first place.
    void setFocus();
    // Ends editing: the edited value is assigned (unless it is an impossible
    // date, which leaves the value as it was) and the display comes back.
    void killFocus();
    bool hasFocus() const { return focused_; }

    // The value as last assigned (at creation, by setValue or by killFocus).
    const xbase::Value& value() const { return value_; }
    // The value the buffer holds now; the last assigned value when nothing
    // was typed or the buffer holds an impossible date. An edited number
    // keeps the width of the value and takes the decimals of the picture's
    // template (the value's own without a template).
    xbase::Value editedValue() const;
    // Assigns the edited value; false (and nothing assigned) for an
    // impossible date.
    bool assign();
    // Replaces the value (a variable put into the field, a refresh).
    void setValue(xbase::Value value);
    void setDateFormat(DateFormat dateFormat);
    void setPicture(std::string_view picture);
    // Back to the value the field held when editing began.
    void undo();

    const std::string& buffer() const { return buffer_; }
    int pos() const { return pos_; }
    // Puts the caret on the first editable place at or after `pos`.
    void setPos(int pos);
    // Where a click may put the caret: in a text, the place after the last
    // character typed (the first place when nothing is typed); elsewhere
    // the end of the buffer.
    int typedEnd() const;
    bool insertMode() const { return insert_; }
    void setInsertMode(bool on) { insert_ = on; }
    bool changed() const { return changed_; }
    // The last key tried to go past the last place.
    bool typedOut() const { return typedOut_; }
    // The buffer holds a date that does not exist or is only partly typed.
    bool badDate() const;

    // @S: the window of characters shown and where it starts.
    int visibleWidth() const;
    int scrollOffset() const { return scroll_; }
    std::string visibleText() const;

    const FieldLayout& layout() const { return layout_; }
    const Picture& picture() const { return picture_; }
    const std::string& pictureText() const { return pictureText_; }
    const DateFormat& dateFormat() const { return dateFormat_; }
    // The value the field held when editing began.
    const xbase::Value& original() const { return original_; }

    // Keys as the window delivers them: KeyDown with the virtual-key code
    // (arrows, Home, End, Delete, Insert) and KeyChar with the character
    // (printable characters, Backspace 8, Ctrl+Y 25 clears to the end,
    // Ctrl+U 21 undoes). Answer whether the key was taken.
    bool keyDown(int virtualKey, bool ctrl = false, bool shift = false);
    bool keyChar(unsigned char c);

    bool typeChar(unsigned char c);
    int typeText(std::string_view text);  // answers how many were taken
    void left();
    void right();
    void home();
    void end();
    bool backspace();
    bool deleteChar();
    void deleteToEnd();
    bool toDecimals();
    void toggleInsert() { insert_ = !insert_; }
    // Deletes the editable places from `from` up to (not including) `to`,
    // closing each run up.
    void deleteRange(int from, int to);

private:
    std::string displayText() const;
    std::string editBuffer(const xbase::Value& value) const;
    void clearBuffer();
    std::vector<int> runOf(int place) const;
    bool accepts(int place, unsigned char c, unsigned char* converted) const;
    bool put(int place, unsigned char c);
    void deleteAt(int place);
    void afterEdit();
    void advance();
    bool typeSign(unsigned char c);
    void adjustScroll();
    void syncTransformSettings();
    int endPos() const { return static_cast<int>(buffer_.size()); }

    xbase::Value value_;
    xbase::Value original_;
    std::string pictureText_;
    Picture picture_;
    DateFormat dateFormat_;
    xbase::Settings transformSettings_;  // the date format as TRANSFORM reads it
    FieldLayout layout_;
    std::string buffer_;
    int pos_ = 0;
    int scroll_ = 0;
    bool focused_ = false;
    bool clear_ = false;
    bool insert_ = false;
    bool changed_ = false;
    bool typedOut_ = false;
};

}  // namespace zx::kit
