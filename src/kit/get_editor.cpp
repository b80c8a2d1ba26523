/*
 * Edits one value as a text of fixed length, where the layout from layoutFor tells which places
 * can be typed in. setFocus saves the value in original_ and turns it into edit text; typing goes
 * through typeChar, accepts, put, afterEdit and advance; assign or killFocus reads the text back
 * into value_. changed_ says that buffer_ must be read to know the value, and clear_ that the next
 * accepted character replaces the old text. Positions depend on the layout, so it is rebuilt with
 * each new value, picture or date format, and the buffer with it.
 */
#include "kit/get_editor.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "kit/virtual_key.h"
#include "platform/codec.h"
#include "xbase/settings.h"
#include "xbase/transform.h"

namespace zx::kit {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Letters of Windows-1252, independent of the C locale: from 0xC0 up all but the multiplication
// and division signs, and below that the few listed, such as 0x8A (Š) and 0xBA (º).
bool isLetter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
    switch (c) {
        case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
        case 0xAA: case 0xB5: case 0xBA: return true;
        default: return false;
    }
}

bool isPrintable(unsigned char c) { return c >= 0x20 && c != 0x7F; }

unsigned char upper(unsigned char c) { return platform::cp1252Upper(c); }

// Yes and no in a logical field: T, Y or S (sí) for yes; F or N for no.
int logicalAnswer(unsigned char c) {
    // Case does not matter. The -1 tells accepts to refuse the character.
    switch (upper(c)) {
        case 'T': case 'Y': case 'S': return 1;
        case 'F': case 'N': return 0;
        default: return -1;
    }
}

}  // namespace

// Members are initialised in the order of their declaration in the class, and layout_ reads
// value_, picture_ and dateFormat_, so it must stay declared after them.
GetEditor::GetEditor(xbase::Value value, std::string_view picture, DateFormat dateFormat)
    : value_(std::move(value.deref())),
      original_(value_),
      pictureText_(picture),
      picture_(parsePicture(picture)),
      dateFormat_(std::move(dateFormat)),
      layout_(layoutFor(value_, picture_, dateFormat_)) {
    // displayText passes these settings to transformValue, so they are filled in first.
    syncTransformSettings();
    buffer_ = displayText();
    pos_ = std::max(0, layout_.firstEditable());
}

// The value through the picture as TRANSFORM shows it, dates in the
// field's own date format.
std::string GetEditor::displayText() const {
    // A value of type U has no text, and one that cannot be transformed shows as empty.
    if (layout_.type == 'U') return {};
    return xbase::transformValue(value_, pictureText_, transformSettings_).value_or(std::string());
}

void GetEditor::syncTransformSettings() {
    transformSettings_.dateFormat = dateFormat_.effectivePattern();
    transformSettings_.century = dateFormat_.century;
    transformSettings_.epoch = dateFormat_.epoch;
}

// The text to edit, as opposed to displayText, which is the text to look at. Its places must match
// layout_, so the layout has to be up to date before this is called.
std::string GetEditor::editBuffer(const xbase::Value& value) const {
    switch (layout_.type) {
        case 'C': return textBuffer(layout_, std::string(value.text()));
        case 'N': {
            const double n = value.num();
            std::string text = numberText(layout_, n);
            // The test reads the finished text, so 0.001 shown with two decimals counts as zero as
            // well. Digits and thousands separators are blanked and the decimal point stays: "
            // 0.00" becomes "   .  ".
            if (picture_.blankWhenZero && readNumber(layout_, text) == 0) {
                for (std::size_t i = 0; i < text.size(); ++i)
                    if (layout_.isDigitPlace(i) || layout_.isThousandsPlace(i)) text[i] = ' ';
            }
            return text;
        }
        case 'D': return dateFormat_.format(value.julian());
        case 'L': return logicalText(layout_, value.logical());
        default: return {};
    }
}

// Starts a new edit even when one is under way: what was typed and not assigned is dropped, and
// the present value becomes the one undo returns to.
void GetEditor::setFocus() {
    focused_ = true;
    original_ = value_;
    buffer_ = editBuffer(value_);
    pos_ = layout_.firstEditable() >= 0 ? layout_.firstEditable() : endPos();
    // In a number the first key typed replaces the old figure, whatever the picture says; moving
    // the caret first switches this off.
    clear_ = picture_.clearOnFirstKey || layout_.type == 'N';
    changed_ = false;
    typedOut_ = false;
    scroll_ = 0;
    adjustScroll();
}

void GetEditor::killFocus() {
    if (!focused_) return;
    // Has to run while focused_ is still true, or editedValue would return the old value without
    // reading the buffer. An impossible date is refused, and the display below then shows the last
    // good value.
    assign();
    focused_ = false;
    clear_ = false;
    buffer_ = displayText();
    scroll_ = 0;
}

xbase::Value GetEditor::editedValue() const {
    // Nothing typed: the value stays exactly as it was, even where the
    // picture cannot show it (too many digits, more decimals).
    if (!focused_ || !changed_) return value_;
    switch (layout_.type) {
        case 'C': {
            std::string text = readText(layout_, buffer_, std::string(original_.text()));
            return original_.isMemo() ? xbase::Value::memo(text) : xbase::Value(text);
        }
        case 'N': {
            // Digit places left of the decimal point serve as the width when the original number
            // carries none: a layout of 999.99 gives 3.
            int integerPlaces = 0;
            for (std::size_t i = 0; i < layout_.size(); ++i)
                if (layout_.isDigitPlace(i) && (layout_.decimalPos < 0 || static_cast<int>(i) < layout_.decimalPos))
                    ++integerPlaces;
            const int width = original_.width() > 0 ? original_.width() : std::max(1, integerPlaces);
            const int decimals = picture_.templ.empty() ? original_.decimals() : layout_.decimals;
            return xbase::Value::number(readNumber(layout_, buffer_), width, decimals);
        }
        case 'D': {
            const auto parsed = dateFormat_.parse(buffer_);
            // An impossible date leaves the value as it was.
            if (parsed.reading == DateFormat::Reading::Invalid) return value_;
            return xbase::Value::date(parsed.julian);
        }
        case 'L': return xbase::Value(logicalAnswer(static_cast<unsigned char>(buffer_.empty() ? 'F' : buffer_[0])) == 1);
        default: return value_;
    }
}

// original_ and changed_ stay as they are, so undo still reaches back to the start of the edit
// however often this is called.
bool GetEditor::assign() {
    if (badDate()) return false;
    value_ = editedValue();
    return true;
}

void GetEditor::setValue(xbase::Value value) {
    value_ = value.deref();
    layout_ = layoutFor(value_, picture_, dateFormat_);
    if (focused_) {
        original_ = value_;
        buffer_ = editBuffer(value_);
        // A caret that still stands on an editable place is left alone, as setPos would also
        // switch off clear_ and the first key would no longer replace the value.
        if (pos_ > endPos() || (pos_ < endPos() && !layout_.editable[static_cast<std::size_t>(pos_)])) setPos(pos_);
        adjustScroll();
    } else {
        original_ = value_;
        buffer_ = displayText();
    }
}

void GetEditor::setDateFormat(DateFormat dateFormat) {
    if (dateFormat == dateFormat_) return;  // fields set it on every refresh
    dateFormat_ = std::move(dateFormat);
    syncTransformSettings();
    layout_ = layoutFor(value_, picture_, dateFormat_);
    // The text is made again from value_, so a partly typed date that was not assigned is not
    // carried over to the new format.
    buffer_ = focused_ ? editBuffer(value_) : displayText();
    if (focused_) setPos(pos_);
}

void GetEditor::setPicture(std::string_view picture) {
    pictureText_ = std::string(picture);
    picture_ = parsePicture(picture);
    layout_ = layoutFor(value_, picture_, dateFormat_);
    buffer_ = focused_ ? editBuffer(value_) : displayText();
    pos_ = std::max(0, layout_.firstEditable());
    scroll_ = 0;
}

// With changed_ false again, editedValue returns the original itself rather than a reading of its
// text.
void GetEditor::undo() {
    if (!focused_) return;
    value_ = original_;
    buffer_ = editBuffer(original_);
    pos_ = layout_.firstEditable() >= 0 ? layout_.firstEditable() : endPos();
    changed_ = false;
    adjustScroll();
}

// A place that cannot be edited moves the caret forward: with 99/99, position 2 becomes 3. With
// nothing editable ahead it goes to the end. Placing the caret also means that the old text is to
// be kept, hence clear_.
void GetEditor::setPos(int pos) {
    clear_ = false;
    if (pos < 0) pos = 0;
    if (pos < endPos() && layout_.editable[static_cast<std::size_t>(pos)]) {
        pos_ = pos;
    } else {
        const int next = layout_.nextEditable(pos);
        pos_ = next >= 0 ? next : endPos();
    }
    adjustScroll();
}

// The furthest place a mouse click may reach. Numbers, dates and logicals use their full length; a
// text ends after its last non-blank editable place, so "AB  " gives 2 and a blank field 0.
int GetEditor::typedEnd() const {
    if (layout_.type == 'N' || layout_.type == 'D' || layout_.type == 'L') return endPos();
    int end = -1;
    for (int i = 0; i < endPos(); ++i)
        if (layout_.editable[static_cast<std::size_t>(i)] && buffer_[static_cast<std::size_t>(i)] != ' ') end = i + 1;
    return end >= 0 ? end : 0;
}

// False without the focus, when the buffer holds display text and not typing.
bool GetEditor::badDate() const {
    return focused_ && layout_.type == 'D' && dateFormat_.parse(buffer_).reading == DateFormat::Reading::Invalid;
}

int GetEditor::visibleWidth() const {
    const int size = endPos();
    return picture_.scrollWidth > 0 ? std::min(picture_.scrollWidth, size) : size;
}

std::string GetEditor::visibleText() const {
    return buffer_.substr(static_cast<std::size_t>(scroll_), static_cast<std::size_t>(visibleWidth()));
}

// Moves the visible part as little as needed. With 10 places shown of 30, caret 12 gives scroll 3,
// showing places 3 to 12. At the end, caret 30 would give 21 and is clamped to 20, so the caret
// stands behind the last character shown.
void GetEditor::adjustScroll() {
    const int width = visibleWidth();
    if (width <= 0) {
        scroll_ = 0;
        return;
    }
    if (pos_ < scroll_) scroll_ = pos_;
    if (pos_ >= scroll_ + width) scroll_ = pos_ - width + 1;
    scroll_ = std::clamp(scroll_, 0, std::max(0, endPos() - width));
}

// The places of the run that holds `place`, from the run's start to its end.
std::vector<int> GetEditor::runOf(int place) const {
    std::vector<int> run;
    // The digits on one side of the decimal point form one run across thousands separators: in
    // 9,999.99 place 2 belongs to 0, 2, 3, 4 and place 6 to 6, 7. In other types a literal ends
    // the run, so shifting does not carry characters over it.
    if (layout_.type == 'N') {
        const bool decimals = layout_.decimalPos >= 0 && place > layout_.decimalPos;
        for (int i = 0; i < endPos(); ++i) {
            if (!layout_.isDigitPlace(static_cast<std::size_t>(i))) continue;
            const bool inDecimals = layout_.decimalPos >= 0 && i > layout_.decimalPos;
            if (inDecimals == decimals) run.push_back(i);
        }
        return run;
    }
    int start = place;
    while (start > 0 && layout_.editable[static_cast<std::size_t>(start - 1)]) --start;
    for (int i = start; i < endPos() && layout_.editable[static_cast<std::size_t>(i)]; ++i) run.push_back(i);
    return run;
}

// Decides whether a character fits a place and in what form it is stored. The converted character
// is written on success alone, so callers must not use it after a false.
bool GetEditor::accepts(int place, unsigned char c, unsigned char* converted) const {
    if (place < 0 || place >= endPos() || !layout_.editable[static_cast<std::size_t>(place)]) return false;
    unsigned char out = c;
    switch (layout_.type) {
        case 'N':
        case 'D':
            if (!isDigit(c)) return false;
            break;
        case 'L': {
            const int answer = logicalAnswer(c);
            if (answer < 0) return false;
            // The answer is stored in the letters of the template: an S typed for yes becomes Y
            // under a Y template and T under another.
            out = static_cast<unsigned char>(layout_.templ == "Y" ? (answer ? 'Y' : 'N') : (answer ? 'T' : 'F'));
            break;
        }
        default: {
            if (!isPrintable(c)) return false;
            const char t = static_cast<char>(upper(static_cast<unsigned char>(layout_.templ[static_cast<std::size_t>(place)])));
            switch (t) {
                case '9':
                    if (!isDigit(c)) return false;
                    break;
                case '#':
                    if (!isDigit(c) && c != ' ' && c != '+' && c != '-') return false;
                    break;
                case 'A':
                    if (!isLetter(c)) return false;
                    break;
                case 'N':
                    if (!isLetter(c) && !isDigit(c)) return false;
                    break;
                case 'L':
                    if (logicalAnswer(c) < 0) return false;
                    out = upper(c);
                    break;
                case 'Y':
                    if (upper(c) != 'Y' && upper(c) != 'N') return false;
                    out = upper(c);
                    break;
                case '!': out = upper(c); break;
                default: break;
            }
            // Applies on top of the place's own symbol and refuses digits and blanks as well.
            if (picture_.lettersOnly && !isLetter(c)) return false;
            if (picture_.upper) out = upper(out);
            break;
        }
    }
    *converted = out;
    return true;
}

void GetEditor::clearBuffer() {
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
        // A logical keeps its letter until the typed one overwrites it.
        if (layout_.type == 'L') break;
        if (layout_.editable[i] || layout_.isThousandsPlace(i)) buffer_[i] = ' ';
    }
    changed_ = true;
}

// Overwriting replaces the one place. Inserting shifts the rest of the run and is refused when the
// run's last place is taken.
bool GetEditor::put(int place, unsigned char c) {
    if (!insert_) {
        buffer_[static_cast<std::size_t>(place)] = static_cast<char>(c);
        return true;
    }
    const std::vector<int> run = runOf(place);
    const auto at = std::find(run.begin(), run.end(), place);
    if (at == run.end()) return false;
    if (buffer_[static_cast<std::size_t>(run.back())] != ' ') return false;  // would push a character out
    // Goes from the end of the run backwards, so each character is moved before its place is
    // overwritten: X inserted at the start of "AB " gives "XAB".
    for (auto it = run.end() - 1; it != at; --it)
        buffer_[static_cast<std::size_t>(*it)] = buffer_[static_cast<std::size_t>(*(it - 1))];
    buffer_[static_cast<std::size_t>(place)] = static_cast<char>(c);
    return true;
}

// Closes the gap within the run and blanks its last place: "ABCD" without place 1 becomes "ACD ".
// Literals and other runs do not move.
void GetEditor::deleteAt(int place) {
    const std::vector<int> run = runOf(place);
    auto at = std::find(run.begin(), run.end(), place);
    if (at == run.end()) return;
    for (auto it = at; it + 1 != run.end(); ++it)
        buffer_[static_cast<std::size_t>(*it)] = buffer_[static_cast<std::size_t>(*(it + 1))];
    buffer_[static_cast<std::size_t>(run.back())] = ' ';
    afterEdit();
}

void GetEditor::afterEdit() {
    changed_ = true;
    // Digits have moved, so the thousands separators must be set anew.
    if (layout_.type == 'N') refreshSeparators(layout_, buffer_);
    adjustScroll();
}

void GetEditor::advance() {
    const int next = layout_.nextEditable(pos_);
    if (next >= 0) {
        pos_ = next;
    } else {
        pos_ = endPos();
        // Tells that the caret has run off the last editable place.
        typedOut_ = true;
    }
}

bool GetEditor::typeChar(unsigned char c) {
    if (!focused_) return false;
    typedOut_ = false;
    if (layout_.type == 'N') {
        if (c == '.' || c == ',') return toDecimals();
        if (c == '-' || c == '+') return typeSign(c);
    }
    if (pos_ >= endPos()) {
        typedOut_ = true;
        return false;
    }
    unsigned char converted = 0;
    // The character is checked before the old text is cleared, so a refused key does not wipe out
    // the value.
    if (clear_) {
        const int first = layout_.firstEditable();
        if (!accepts(first, c, &converted)) return false;
        clearBuffer();
        clear_ = false;
        pos_ = first;
    } else if (!accepts(pos_, c, &converted)) {
        return false;
    }
    if (!put(pos_, converted)) return false;
    afterEdit();
    advance();
    adjustScroll();
    return true;
}

// '-' makes a number negative when typed before its first digit; '+' takes
// the sign away again.
bool GetEditor::typeSign(unsigned char c) {
    if (clear_) {
        clearBuffer();
        clear_ = false;
        pos_ = layout_.firstEditable();
    }
    const auto minus = buffer_.find('-');
    if (c == '+') {
        // A minus counts as the sign if it stands in a digit place; one that belongs to the
        // picture is left alone.
        if (minus == std::string::npos || !layout_.isDigitPlace(minus)) return false;
        buffer_[minus] = ' ';
        afterEdit();
        return true;
    }
    // A minus needs an integer place under the caret and nothing but blanks or an earlier minus
    // before it. Typed into a blank field it gives "-   " with the caret at 1; a later '+' turns
    // "-5  " into " 5  ".
    if (pos_ >= endPos() || !layout_.isDigitPlace(static_cast<std::size_t>(pos_)) ||
        (layout_.decimalPos >= 0 && pos_ > layout_.decimalPos))
        return false;
    for (int i = 0; i < pos_; ++i)
        if (layout_.isDigitPlace(static_cast<std::size_t>(i)) && buffer_[static_cast<std::size_t>(i)] != ' ' &&
            buffer_[static_cast<std::size_t>(i)] != '-')
            return false;
    if (minus != std::string::npos && layout_.isDigitPlace(minus)) buffer_[minus] = ' ';
    if (!put(pos_, '-')) return false;
    afterEdit();
    advance();
    adjustScroll();
    return true;
}

bool GetEditor::toDecimals() {
    if (!focused_ || layout_.type != 'N' || layout_.decimalPos < 0) return false;
    if (clear_) {
        clearBuffer();
        clear_ = false;
    }
    // Right-align what was typed in the integer places.
    std::vector<int> places = runOf(layout_.firstEditable() >= 0 ? layout_.firstEditable() : 0);
    // With no integer places the first editable place lies behind the point and runOf gives the
    // decimals; they are taken out so that they are not moved.
    places.erase(std::remove_if(places.begin(), places.end(), [&](int p) { return p > layout_.decimalPos; }),
                 places.end());
    std::string typed;
    for (int p : places)
        if (buffer_[static_cast<std::size_t>(p)] != ' ') typed += buffer_[static_cast<std::size_t>(p)];
    const std::string before = buffer_;
    // Fills from the right: with 9999.99, "12" typed at the left becomes "  12" before the point,
    // and the caret goes to place 5, the first decimal.
    for (std::size_t k = 0; k < places.size(); ++k) {
        const std::size_t from = places.size() - 1 - k;
        buffer_[static_cast<std::size_t>(places[from])] = k < typed.size() ? typed[typed.size() - 1 - k] : ' ';
    }
    refreshSeparators(layout_, buffer_);
    // A point typed after a number that is already aligned moves the caret without counting as a
    // change.
    if (buffer_ != before) changed_ = true;
    const int next = layout_.nextEditable(layout_.decimalPos);
    pos_ = next >= 0 ? next : endPos();
    adjustScroll();
    return true;
}

// Goes on after a refused character; the result counts those that were taken.
int GetEditor::typeText(std::string_view text) {
    int taken = 0;
    for (char c : text)
        if (typeChar(static_cast<unsigned char>(c))) ++taken;
    return taken;
}

void GetEditor::left() {
    clear_ = false;
    typedOut_ = false;
    const int prev = layout_.prevEditable(pos_);
    if (prev >= 0) pos_ = prev;
    else typedOut_ = true;
    adjustScroll();
}

void GetEditor::right() {
    clear_ = false;
    typedOut_ = false;
    if (pos_ >= endPos()) {
        typedOut_ = true;
        return;
    }
    advance();
    adjustScroll();
}

void GetEditor::home() {
    clear_ = false;
    typedOut_ = false;
    pos_ = layout_.firstEditable() >= 0 ? layout_.firstEditable() : endPos();
    adjustScroll();
}

// After the last character typed: the place following the last non-blank
// one, or the end when that was the last place.
void GetEditor::end() {
    clear_ = false;
    typedOut_ = false;
    int last = -1;
    for (int i = 0; i < endPos(); ++i)
        if (layout_.editable[static_cast<std::size_t>(i)] && buffer_[static_cast<std::size_t>(i)] != ' ') last = i;
    // A blank field has no last character, so the caret goes to the first editable place.
    if (last < 0) {
        home();
        return;
    }
    const int next = layout_.nextEditable(last);
    pos_ = next >= 0 ? next : endPos();
    adjustScroll();
}

bool GetEditor::backspace() {
    if (!focused_) return false;
    clear_ = false;
    typedOut_ = false;
    // Literals are stepped over: in 12/34 with the caret at 3, place 1 is deleted, leaving "1 /34"
    // and the caret at 1.
    const int prev = layout_.prevEditable(pos_);
    if (prev < 0) return false;
    pos_ = prev;
    deleteAt(prev);
    return true;
}

// The caret stays where it is while the rest of the run moves up to it.
bool GetEditor::deleteChar() {
    if (!focused_ || pos_ >= endPos()) return false;
    clear_ = false;
    typedOut_ = false;
    deleteAt(pos_);
    return true;
}

void GetEditor::deleteToEnd() {
    if (!focused_) return;
    clear_ = false;
    // Blanks the editable places on both sides of any literal up to the end; nothing is shifted.
    for (int i = pos_; i < endPos(); ++i)
        if (layout_.editable[static_cast<std::size_t>(i)]) buffer_[static_cast<std::size_t>(i)] = ' ';
    afterEdit();
}

void GetEditor::deleteRange(int from, int to) {
    if (!focused_) return;
    clear_ = false;
    from = std::max(0, from);
    to = std::min(to, endPos());
    // Runs from the end backwards, because deleteAt pulls the following characters left. For
    // places 1 and 2 of ABCDE this gives "ABDE " and then "ADE  "; going forwards, C would slip
    // into place 1 and survive.
    for (int i = to - 1; i >= from; --i)
        if (layout_.editable[static_cast<std::size_t>(i)]) deleteAt(i);
    setPos(from);
}

// The result tells whether the key was used; without the focus no key is.
bool GetEditor::keyDown(int virtualKey, bool ctrl, bool shift) {
    if (!focused_) return false;
    switch (virtualKey) {
        case vk::kLeft: left(); return true;
        case vk::kRight: right(); return true;
        case vk::kHome: home(); return true;
        case vk::kEnd: end(); return true;
        case vk::kDelete:
            if (shift) return false;  // Shift+Delete cuts: the window's business
            deleteChar();
            return true;
        case vk::kInsert:
            if (ctrl || shift) return false;  // copy and paste
            toggleInsert();
            return true;
        default: return false;
    }
}

// Code 8 is Backspace, 25 (Ctrl+Y) deletes to the end and 21 (Ctrl+U) undoes; other codes below
// 0x20 are refused before they can be typed.
bool GetEditor::keyChar(unsigned char c) {
    if (!focused_) return false;
    switch (c) {
        case 8: return backspace();
        case 25: deleteToEnd(); return true;
        case 21: undo(); return true;
        default: break;
    }
    if (c < 0x20) return false;
    return typeChar(c);
}

}  // namespace zx::kit
