/*
 * Edits a text file by lines and offers it to scripts as TTxtFile. The whole file is held in
 * data_, and the position is three values that move together: offset_ at the start of a line,
 * line_ as its number and current_ as a copy of its text. An edit changes data_, rewrites the file
 * and then reads the current line again. Section and key lookups walk from the top and leave the
 * position where they stop. Scripts work through withFile, which copies the resulting state into
 * the object's members.
 */
#include "output/report/line_file.h"

#include <algorithm>

#include "common/convert_value.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::output {

constexpr std::size_t npos = std::string::npos;

// A file that cannot be read leaves the object closed instead of throwing, so the caller has to
// ask isOpen().
LineFile::LineFile(std::filesystem::path file) : file_(std::move(file)) {
    try {
        data_ = platform::readFile(file_);
        open_ = true;
    } catch (const platform::IoError&) {
        open_ = false;
        return;
    }
    count();
    goTop();
}

// A line end at the very end does not open another line: "a\r\nb" and "a\r\nb\r\n" both count 2,
// and an empty file counts 0.
void LineFile::count() {
    lines_ = 0;
    std::size_t pos = 0;
    while (pos < data_.size()) {
        ++lines_;
        const std::size_t end = lineEnd(pos);
        if (end == npos) break;
        pos = afterLineEnd(end);
    }
}

// Gives the place of the CR in a CR LF pair, or of a lone LF. In "ab\r\ncd" it is 2 and the next
// line starts at 4; in "ab\ncd" it is 2 and 3.
std::size_t LineFile::lineEnd(std::size_t from) const {
    const std::size_t lf = data_.find('\n', from);
    if (lf == npos) return npos;
    return lf > from && data_[lf - 1] == '\r' ? lf - 1 : lf;
}

// Takes only a place found by lineEnd, never npos. A CR there is known to have its LF behind it,
// hence the step of two.
std::size_t LineFile::afterLineEnd(std::size_t end) const { return data_[end] == '\r' ? end + 2 : end + 1; }

// The search begins one before pos, so a pos on an LF gives the start of the line which that LF
// ends. rewind depends on this: in "ab\r\ncd\r\nef" it goes from 8 by way of 7 to 4.
std::size_t LineFile::startOfLine(std::size_t pos) const {
    if (pos == 0) return 0;
    const std::size_t lf = data_.rfind('\n', pos - 1);
    return lf == npos ? 0 : lf + 1;
}

const std::string& LineFile::readLine() {
    std::size_t end = lineEnd(offset_);
    if (end == npos) end = data_.size();
    // maxLineLength shortens only this copy; the text in data_ stays whole. The start is held
    // within data_, because substr throws for one beyond its end.
    current_ = data_.substr(std::min(offset_, data_.size()), std::min(end - std::min(offset_, end), maxLineLength));
    return current_;
}

bool LineFile::advance() {
    bof_ = false;
    if (eof_ || !open_) return false;
    const std::size_t end = lineEnd(offset_);
    // On the last line only eof_ changes: the offset, number and text stay on that line. A file
    // that ends with a line end stops here too, not on an empty line after it.
    if (end == npos || afterLineEnd(end) >= data_.size()) {
        eof_ = true;
        return false;
    }
    offset_ = afterLineEnd(end);
    ++line_;
    readLine();
    return true;
}

// On the first line it sets bof_ and stays there. After the end was hit, it moves to the line
// before the last, since advance never left the last one.
bool LineFile::rewind() {
    eof_ = false;
    if (!open_ || line_ <= 1 || offset_ == 0) {
        bof_ = true;
        return false;
    }
    offset_ = startOfLine(offset_ - 1);
    line_ = std::max(line_ - 1, 1);
    readLine();
    return true;
}

// False when the file ran out first; the steps already made are kept. Skipping 0 lines is a
// success.
bool LineFile::skip(int n) {
    for (int i = 0; i < std::abs(n); ++i)
        if (!(n > 0 ? advance() : rewind())) return false;
    return true;
}

// Returns the lines really moved, with the sign of the direction: in a file of three lines, 5 from
// the first gives 2 and -5 from the last gives -2.
int LineFile::skipper(int n) {
    int moved = 0;
    while (moved < std::abs(n) && (n > 0 ? advance() : rewind())) ++moved;
    return n < 0 ? -moved : moved;
}

void LineFile::goTop() {
    line_ = 1;
    offset_ = 0;
    eof_ = bof_ = false;
    readLine();
}

// A number below 1 ends on the first line. One past the end stops on the last line with eof_ set.
void LineFile::goTo(int n) {
    goTop();
    while (line_ < n && advance()) {
    }
}

void LineFile::goBottom() {
    goTop();
    while (advance()) {
    }
    // The walk ends by setting eof_, but the position is on a real line, so the flag is taken
    // back.
    eof_ = false;
}

void LineFile::save() { platform::writeFileAtomic(file_, data_); }

void LineFile::add(std::string_view text) {
    std::string piece;
    // A last line without a line end gets one first, so the new text does not run on from it.
    // Adding "cd" to "ab" gives "ab\r\ncd" and offset 4.
    if (!data_.empty() && data_.back() != '\n') piece = "\r\n";
    piece.append(text);
    data_ += piece;
    save();
    ++lines_;
    offset_ = data_.size() - text.size();
    line_ = lines_;
    eof_ = bof_ = false;
    readLine();
}

// The new line goes before the current one and becomes current itself; the number stays the same
// and the old line moves down by one.
void LineFile::insertLine(std::string_view text) {
    std::string piece(text);
    piece += "\r\n";
    offset_ = std::min(offset_, data_.size());
    data_.insert(offset_, piece);
    save();
    ++lines_;
    eof_ = bof_ = false;
    readLine();
}

// The first line goes together with the line end after it, and the next line takes its place. Any
// other goes with the line end before it, so removing the last line leaves no empty one, and the
// line above becomes current: "a\r\nb\r\nc" without "b" is "a\r\nc", standing on "a".
void LineFile::deleteLine() {
    if (lines_ == 0) return;
    std::size_t end = lineEnd(offset_);
    const std::size_t after = end == npos ? data_.size() : afterLineEnd(end);
    if (offset_ == 0) {
        data_.erase(0, after);
    } else {
        // With the line end before it.
        std::size_t from = offset_ - 1;
        if (from > 0 && data_[from - 1] == '\r') --from;
        if (end == npos) end = data_.size();
        data_.erase(from, end - from);
        offset_ = startOfLine(from);
        line_ = std::max(line_ - 1, 1);
    }
    save();
    lines_ = std::max(lines_ - 1, 0);
    eof_ = bof_ = false;
    readLine();
}

// Only the text before the line end is exchanged, so the line keeps its own kind of ending. An
// empty file has no line to replace and gets a new one.
void LineFile::replaceLine(std::string_view text) {
    if (lines_ == 0) return insertLine(text);
    std::size_t end = lineEnd(offset_);
    if (end == npos) end = data_.size();
    data_.replace(offset_, end - offset_, text);
    save();
    readLine();
}

// The key must start the line and be followed by nothing, or by blanks and "=". "Port" matches
// "Port = 80" but not "PortName=1"; upper and lower case differ.
bool LineFile::isKeyLine(std::string_view line, std::string_view key) const {
    if (key.empty() || line.substr(0, key.size()) != key) return false;
    const std::string_view rest = platform::trimLeft(line.substr(key.size()));
    return rest.empty() || rest.front() == '=';
}

// On success the position stays on the header line, so the callers' first advance() reaches the
// section's first entry.
bool LineFile::findSection(std::string_view section) {
    const std::string wanted = "[" + std::string(section) + "]";
    goTop();
    if (lines_ == 0) return false;
    do {
        if (platform::trimBoth(current_) == wanted) return true;
    } while (advance());
    return false;
}

// No value means that the section or key is missing, while a key without "=" gives empty text. The
// value starts after the first "=", so "a=b=c" gives "b=c", and it ends where maxLineLength cuts
// the line.
std::optional<std::string> LineFile::value(std::string_view section, std::string_view key) {
    if (!open_ || !findSection(section)) return std::nullopt;
    while (advance()) {
        if (!current_.empty() && current_.front() == '[') break;
        if (!isKeyLine(current_, key)) continue;
        const std::size_t eq = current_.find('=');
        return eq == npos ? std::string() : std::string(platform::trimBoth(std::string_view(current_).substr(eq + 1)));
    }
    return std::nullopt;
}

void LineFile::setValue(std::string_view section, std::string_view key, std::string_view text) {
    const std::string entry = std::string(key) + "=" + std::string(text);
    if (!findSection(section)) {
        // An empty line, the section and the key at the end.
        std::string lines;
        if (!data_.empty() && data_.back() != '\n') lines = "\r\n";
        lines += "\r\n[" + std::string(section) + "]\r\n" + entry;
        data_ += lines;
        save();
        // The count grows by the empty line, the header and the entry; a line end added to close
        // the old last line makes no line of its own.
        lines_ += 3;
        goBottom();
        return;
    }
    while (advance()) {
        // Reaching the next header means the key is not in this section, so the entry is put just
        // before that header.
        if (!current_.empty() && current_.front() == '[') return insertLine(entry);
        if (isKeyLine(current_, key)) return replaceLine(entry);
    }
    // The section was the last one in the file, so its end is the file's end.
    add(entry);
}

// ---- TTxtFile --------------------------------------------------------------

namespace {

using xbase::Args;
using xbase::Value;

// Lets a script value own the file: the pFile slot holds the counted handle, and End drops it by
// clearing that slot.
struct LineFileHandle : xbase::Handle {
    explicit LineFileHandle(std::filesystem::path p) : file(std::move(p)) {}
    LineFile file;
    std::string_view typeName() const noexcept override { return "TXTFILE"; }
};

// Slot numbers that must follow the order of the data() calls in defineLineFileClass, as the
// members are reached by position.
enum : int { hFile, nLen, cLine, nTLines, nLine, nMaxLineLength, nOffset, pFile, Count };

// Null before New, after End, for a pointer of another type and for a file that did not open.
LineFile* lineFile(Args& a) {
    const Value& h = a.object().slot(pFile);
    if (!h.isPointer()) return nullptr;
    auto* lf = dynamic_cast<LineFileHandle*>(&h.handle());
    return lf && lf->file.isOpen() ? &lf->file : nullptr;
}

// The members scripts read, from the file's state.
void mirror(Args& a, LineFile& f) {
    // The members are copies, so a script that assigns them does not move the file. nMaxLineLength
    // goes the other way and is read in withFile.
    xbase::Object& o = a.object();
    o.slot(nLen) = Value::integer(static_cast<std::int64_t>(f.bytes().size()));
    o.slot(cLine) = Value(f.current());
    o.slot(nTLines) = Value(f.lineCount());
    o.slot(nLine) = Value(f.lineNumber());
    o.slot(nOffset) = Value::integer(static_cast<std::int64_t>(f.offset()));
}

// Runs an operation on the file, then mirrors its state; a failed write
// becomes the program's write error.
template <class F>
void withFile(Args& a, F&& work) {
    LineFile* f = lineFile(a);
    // The work is then not run at all, so each method's prepared result stands: false, 0, empty
    // text or the fallback.
    if (!f) return;
    // Read before each operation, so a script's change takes effect at the next one. At least 1 is
    // used, since a negative number would become a huge unsigned length.
    if (a.object().slot(nMaxLineLength).isNumber())
        f->maxLineLength = static_cast<std::size_t>(std::max<std::int64_t>(a.object().slot(nMaxLineLength).int64(), 1));
    try {
        work(*f);
    } catch (const platform::IoError& e) {
        // The members are brought up to date before the error is raised, so an error handler sees
        // the file's present state.
        mirror(a, *f);
        return a.raiseError(xbase::gen::Write, 2001, "No se pudo escribir el fichero", e.osCode);
    }
    mirror(a, *f);
}

// TTxtFile():New(cFile, nMode)
void txtNew(Args& a) {
    xbase::Object& o = a.object();
    const std::string name = a.isText(1) ? std::string(a.text(1)) : std::string();
    auto handle = xbase::Rc<xbase::Handle>(new LineFileHandle(name.empty() ? std::filesystem::path()
                                                                           : platform::resolvePath(name)));
    auto& lf = static_cast<LineFileHandle&>(*handle).file;
    o.slot(pFile) = Value(handle);
    // New returns the object even on failure, so scripts have to look at hFile: -1 for a failure,
    // otherwise 1, which is a mark and not a file handle.
    if (!lf.isOpen()) {
        o.slot(hFile) = Value(-1);
        return a.ret(a.self());
    }
    o.slot(hFile) = Value(1);
    mirror(a, lf);
    a.ret(a.self());
}

// Gives the text the type of the fallback: with 0 as fallback, "80" becomes the number 80. For a
// logical only the exact text ".T." is true.
Value typed(xbase::Vm& vm, const std::string& text, const Value& like) {
    if (like.isNumber()) return vm.call("VAL", {Value(text)});
    if (like.isDate()) return vm.call("CTOD", {Value(text)});
    if (like.isLogical()) return Value(text == ".T.");
    return Value(text);
}

}  // namespace

void defineLineFileClass(xbase::Registry& reg) {
    auto t = reg.defineClass("TTxtFile");
    t.data("hFile", Value(-1))
        .data("nLen", Value(0))
        .data("cLine", Value(""))
        .data("nTLines", Value(0))
        .data("nLine", Value(1))
        .data("nMaxLineLength", Value(1024))
        .data("nOffset", Value(0))
        .data("pFile")
        .method("New", &txtNew)
        .method("GoTop", [](Args& a) { withFile(a, [](LineFile& f) { f.goTop(); }); })
        .method("GoBottom", [](Args& a) { withFile(a, [](LineFile& f) { f.goBottom(); }); })
        .method("Skip", [](Args& a) {
            bool ok = false;
            withFile(a, [&](LineFile& f) { ok = f.skip(static_cast<int>(a.integer(1, 1))); });
            a.ret(Value(ok));
        })
        .method("Skipper", [](Args& a) {
            int moved = 0;
            withFile(a, [&](LineFile& f) { moved = f.skipper(static_cast<int>(a.integer(1, 1))); });
            a.ret(Value(moved));
        })
        .method("GoTo", [](Args& a) { withFile(a, [&](LineFile& f) { f.goTo(static_cast<int>(a.integer(1, 1))); }); })
        .method("Advance", [](Args& a) {
            bool ok = false;
            withFile(a, [&](LineFile& f) { ok = f.advance(); });
            a.ret(Value(ok));
        })
        .method("Rewind", [](Args& a) {
            bool ok = false;
            withFile(a, [&](LineFile& f) { ok = f.rewind(); });
            a.ret(Value(ok));
        })
        .method("ReadLine", [](Args& a) {
            std::string line;
            withFile(a, [&](LineFile& f) { line = f.readLine(); });
            a.ret(Value(line));
        })
        .alias("ReadLn", "ReadLine")
        .method("RecNo", [](Args& a) { a.ret(a.object().slot(nLine)); })
        .alias("nRecno", "RecNo")
        .method("RecCount", [](Args& a) { a.ret(a.object().slot(nTLines)); })
        .alias("LastRec", "RecCount")
        .method("bof", [](Args& a) {
            LineFile* f = lineFile(a);
            // A closed file is at its start and at its end at once, so loops that run until eof
            // stop immediately.
            a.ret(Value(!f || f->atStart()));
        })
        .method("eof", [](Args& a) {
            LineFile* f = lineFile(a);
            a.ret(Value(!f || f->atEnd()));
        })
        .method("Add", [](Args& a) { withFile(a, [&](LineFile& f) { f.add(a.text(1)); }); })
        .alias("AppendLn", "Add")
        .method("InsLine", [](Args& a) { withFile(a, [&](LineFile& f) { f.insertLine(a.text(1)); }); })
        .method("DelLine", [](Args& a) { withFile(a, [](LineFile& f) { f.deleteLine(); }); })
        .method("RepLine", [](Args& a) { withFile(a, [&](LineFile& f) { f.replaceLine(a.text(1)); }); })
        .method("GetValue", [](Args& a) {
            // Without a third argument the fallback is empty text, which also makes the result
            // text.
            const Value fallback = a.count() >= 3 ? a[3] : Value("");
            std::optional<std::string> found;
            withFile(a, [&](LineFile& f) { found = f.value(a.text(1), a.text(2)); });
            a.ret(found ? typed(a.vm(), *found, fallback) : fallback);
        })
        .method("SetValue", [](Args& a) {
            const std::string text = common::displayText(a.vm(), a[3]);
            withFile(a, [&](LineFile& f) { f.setValue(a.text(1), a.text(2), text); });
        })
        .method("End", [](Args& a) { a.object().slot(pFile) = Value(); });
}

}  // namespace zx::output
