#include "script/text_helpers.h"

#include "script/source_scan.h"

namespace zx::script {

std::string takeOffExtension(std::string_view name) { return std::string(name.substr(0, name.find('.'))); }

std::string filePathOf(std::string_view path) {
    const std::size_t sep = path.find_last_of("\\/");
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep));
}

std::size_t tokenCount(std::string_view text, std::string_view separator) {
    if (separator.empty()) return 1;
    std::size_t n = 1;
    for (std::size_t pos = text.find(separator); pos != std::string_view::npos;
         pos = text.find(separator, pos + separator.size()))
        ++n;
    return n;
}

std::string cutLine(std::string& text) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string::npos) {
        std::string line = std::move(text);
        text.clear();
        return line;
    }
    std::string line = text.substr(0, end);
    text.erase(0, end + 2);
    return line;
}

std::string fixConsoleLog(std::string_view text) {
    std::string out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += current;
                out += "\r\n";
                ++i;
            }
            current.clear();
        } else if (c == '\n') {
            out += current;
            out += "\r\n";
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

std::string unwrapBlockBody(std::string_view blockText) {
    const std::string_view t = trimBlanks(blockText);
    if (t.size() < 4 || t.front() != '{' || t.back() != '}') return std::string(blockText);
    const std::size_t bar1 = t.find('|');
    const std::size_t bar2 = bar1 == std::string_view::npos ? bar1 : t.find('|', bar1 + 1);
    if (bar2 == std::string_view::npos) return std::string(blockText);
    const std::string_view body = t.substr(bar2 + 1, t.size() - bar2 - 2);
    const std::string_view inner = trimBlanks(body);
    if (inner.size() < 2 || inner.front() != '(' || inner.back() != ')') return std::string(blockText);
    // The opening bracket must close at the very end.
    const SplitResult whole = splitTopLevel(inner.substr(1, inner.size() - 2), ",");
    if (whole.balance != Balance::Ok) return std::string(blockText);
    const std::size_t lead = static_cast<std::size_t>(inner.data() - t.data());
    std::string out(t.substr(0, lead));
    out += inner.substr(1, inner.size() - 2);
    out += t.substr(lead + inner.size());
    return out;
}

std::string LineReader::next(int handle, const Read& read) {
    if (handle != handle_) {
        reset();
        handle_ = handle;
    }
    for (;;) {
        const std::size_t lf = buffer_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (eof_) {
            std::string line = std::move(buffer_);
            buffer_.clear();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        const std::string chunk = read(8192);
        if (chunk.empty()) eof_ = true;
        buffer_ += chunk;
    }
}

void LineReader::reset() {
    handle_ = -1;
    buffer_.clear();
    eof_ = false;
}

}  // namespace zx::script
