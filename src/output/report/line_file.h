// A text file read and edited line by line, with INI-like keys: the C++
// side of TTxtFile.
//
// Lines end with CR LF or LF (a file written elsewhere may use either);
// lines this class writes end with CR LF. Every edit is saved to the file
// at once (written whole under a temporary name and renamed).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zx::xbase {
class Registry;
}

namespace zx::output {

class LineFile {
public:
    // Opens the file; isOpen() is false when it cannot be read.
    explicit LineFile(std::filesystem::path file);

    bool isOpen() const { return open_; }
    const std::string& bytes() const { return data_; }

    int lineCount() const { return lines_; }
    int lineNumber() const { return line_; }
    std::size_t offset() const { return offset_; }
    const std::string& current() const { return current_; }
    bool atEnd() const { return eof_; }
    bool atStart() const { return bof_; }
    std::size_t maxLineLength = 1024;

    bool advance();
    bool rewind();
    bool skip(int n);
    int skipper(int n);
    void goTo(int n);
    void goTop();
    void goBottom();
    const std::string& readLine();

    // Edits; each throws platform::IoError when the file cannot be written.
    void add(std::string_view text);
    void insertLine(std::string_view text);
    void deleteLine();
    void replaceLine(std::string_view text);

    // The text after "=" of the key's line in the section; nothing when
    // the section or the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key);
    void setValue(std::string_view section, std::string_view key, std::string_view text);

private:
    std::size_t lineEnd(std::size_t from) const;       // position of the line end, npos when none
    std::size_t afterLineEnd(std::size_t end) const;   // the position after the line end at `end`
    std::size_t startOfLine(std::size_t pos) const;
    void count();
    void save();
    bool isKeyLine(std::string_view line, std::string_view key) const;
    bool findSection(std::string_view section);

    std::filesystem::path file_;
    std::string data_;
    bool open_ = false;
    int lines_ = 0;
    int line_ = 1;
    std::size_t offset_ = 0;
    std::string current_;
    bool eof_ = false;
    bool bof_ = false;
};

void defineLineFileClass(xbase::Registry& reg);

}  // namespace zx::output
