// Memo text functions: MEMOLINE, MLCOUNT, MEMOTRAN, HARDCR.
//
// A memo is cut into lines of at most `width` characters. CR LF, a lone LF
// and a lone CR end a line (hard breaks); a soft break (byte 141 then LF)
// is dropped, since the text is wrapped again. Tabs expand to the next tab
// stop. With word wrap a line that runs full breaks after its last blank
// (a blank that falls exactly at the break is dropped), and a word longer
// than the width is cut; without word wrap lines are cut at the width.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/registry.h"
#include "xbase/value.h"

namespace zx::xbase {

namespace {

constexpr int kMemoArg = 3003;
constexpr std::int64_t kDefaultWidth = 79;
constexpr std::int64_t kDefaultTab = 4;
constexpr unsigned char kSoftCr = 141;

struct Layout {
    std::size_t width = 79;
    std::size_t tab = 4;
    bool wrap = true;
};

struct Line {
    std::string text;
    std::size_t next = 0;  // where the following line starts
};

// One line starting at byte `p`.
Line breakLine(std::string_view s, std::size_t p, const Layout& lay) {
    Line line;
    std::string& buf = line.text;
    std::vector<std::size_t> from;  // source byte of each character of buf
    std::size_t i = p;
    auto finish = [&](std::size_t next) {
        line.next = next > p ? next : p + 1;
        return std::move(line);
    };
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r') return finish(i + ((i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1));
        if (c == '\n') return finish(i + 1);
        if (c == kSoftCr && i + 1 < s.size() && s[i + 1] == '\n') {
            i += 2;
            continue;
        }
        std::size_t copies = 1;
        if (c == '\t') {
            copies = lay.tab - buf.size() % lay.tab;
            c = ' ';
        }
        for (std::size_t k = 0; k < copies; ++k) {
            if (buf.size() < lay.width) {
                buf.push_back(static_cast<char>(c));
                from.push_back(i);
                continue;
            }
            // The line is full.
            if (s[i] == '\t') return finish(i + 1);  // the rest of the tab is dropped
            if (!lay.wrap) return finish(i);
            if (c == ' ') return finish(i + 1);
            std::size_t blank = buf.rfind(' ');
            if (blank == std::string::npos) return finish(i);
            std::size_t next = blank + 1 < buf.size() ? from[blank + 1] : i;
            if (next == from[blank]) next = from[blank] + 1;  // the blank came from a tab
            buf.resize(blank + 1);
            return finish(next);
        }
        ++i;
    }
    return finish(s.size());
}

// Line starts of one memo under one layout. The last memo laid out is kept
// (with a reference to its text, so the bytes cannot change), which makes a
// loop of MEMOLINE(memo, w, n) over all lines linear.
struct LayoutCache {
    Value text;
    Layout lay;
    std::vector<std::size_t> starts;
};

const std::vector<std::size_t>& lineStarts(const Value& memo, const Layout& lay) {
    thread_local LayoutCache cache;
    if (cache.text.textBody() == memo.textBody() && cache.text.textBody() && cache.lay.width == lay.width &&
        cache.lay.tab == lay.tab && cache.lay.wrap == lay.wrap)
        return cache.starts;
    std::string_view s = memo.text();
    std::vector<std::size_t> starts;
    for (std::size_t p = 0; p < s.size();) {
        starts.push_back(p);
        p = breakLine(s, p, lay).next;
    }
    cache.text = memo;
    cache.lay = lay;
    cache.starts = std::move(starts);
    return cache.starts;
}

// Width (arg w), tab (arg t) and wrap (arg r): width default 79, tab below 1
// is 1 and at least the width is width - 1.
bool readLayout(Args& a, int w, int t, int r, Layout& lay) {
    if ((a.has(w) && !a.isNumber(w)) || (a.has(t) && !a.isNumber(t)) || (a.has(r) && !a.isLogical(r))) return false;
    std::int64_t width = a.has(w) ? a.integer(w) : kDefaultWidth;
    if (width < 1) width = kDefaultWidth;
    if (width > static_cast<std::int64_t>(kMaxTextLength)) width = static_cast<std::int64_t>(kMaxTextLength);
    std::int64_t tab = a.has(t) ? a.integer(t) : kDefaultTab;
    if (tab >= width) tab = width - 1;
    if (tab < 1) tab = 1;
    lay.width = static_cast<std::size_t>(width);
    lay.tab = static_cast<std::size_t>(tab);
    lay.wrap = a.logical(r, true);
    return true;
}

// MEMOLINE(memo, [width], [line], [tab], [wrap]): the line padded with blanks
// to the width; "" for a line below 1 or beyond the last.
void fnMemoline(Args& a) {
    Layout lay;
    if (!a.isText(1) || (a.has(3) && !a.isNumber(3)) || !readLayout(a, 2, 4, 5, lay)) return a.argError(kMemoArg);
    std::int64_t n = a.integer(3, 1);
    const auto& starts = lineStarts(a[1], lay);
    if (n < 1 || static_cast<std::uint64_t>(n) > starts.size()) return a.ret(Value(""));
    Line line = breakLine(a.text(1), starts[static_cast<std::size_t>(n - 1)], lay);
    line.text.resize(lay.width, ' ');
    a.ret(Value(line.text));
}

// MLCOUNT(memo, [width], [tab], [wrap]): the number of lines; a final line
// end does not start another line.
void fnMlcount(Args& a) {
    Layout lay;
    if (!a.isText(1) || !readLayout(a, 2, 3, 4, lay)) return a.argError(kMemoArg);
    a.ret(Value::integer(static_cast<std::int64_t>(lineStarts(a[1], lay).size())));
}

// MEMOTRAN(memo, [hard = ";"], [soft = " "]): CR LF pairs become `hard`,
// soft breaks become `soft`.
void fnMemotran(Args& a) {
    if (!a.isText(1) || (a.has(2) && !a.isText(2)) || (a.has(3) && !a.isText(3))) return a.argError(kMemoArg);
    std::string_view s = a.text(1);
    std::string_view hard = a.has(2) ? a.text(2) : std::string_view(";");
    std::string_view soft = a.has(3) ? a.text(3) : std::string_view(" ");
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i + 1 < s.size() && s[i + 1] == '\n') {
            if (s[i] == '\r') {
                out.append(hard);
                ++i;
                continue;
            }
            if (static_cast<unsigned char>(s[i]) == kSoftCr) {
                out.append(soft);
                ++i;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    a.ret(Value(out));
}

// HARDCR(memo): soft breaks become CR LF.
void fnHardcr(Args& a) {
    if (!a.isText(1)) return a.argError(kMemoArg);
    std::string out(a.text(1));
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (static_cast<unsigned char>(out[i]) == kSoftCr && out[i + 1] == '\n') out[i] = '\r';
    a.ret(Value(out));
}

}  // namespace

void registerLibMemo(Registry& reg) {
    reg.add("MEMOLINE", &fnMemoline);
    reg.add("MLCOUNT", &fnMlcount);
    reg.add("MEMOTRAN", &fnMemotran);
    reg.add("HARDCR", &fnHardcr);
}

}  // namespace zx::xbase
