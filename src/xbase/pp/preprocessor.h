// The xBase preprocessor: #define, #undef, #ifdef/#ifndef/#else/#endif,
// #include, #command/#xcommand/#translate/#xtranslate, fed one logical line
// at a time (continued lines already joined, see line_joiner.h).
//
// State lasts for the life of the object: rules and defines stay for every
// later program; beginProgram() starts a new program's #ifdef nesting and
// comment state without losing them. Errors are PreprocessError with the
// file and line given to processLine. One thread at a time.
//
// How lines are handled:
// - Defines are replaced first (names compared with case), then
//   translations anywhere in a statement, then commands at the start of each
//   statement (";" separates statements), again and again until nothing
//   changes. A rule or define is not applied again at a token it wrote
//   itself; rules that keep feeding each other end with an error.
// - A statement that begins with a command's keyword, fits none of that
//   command's forms and cannot be an expression either (no ":=", "(", "->"
//   ... after the word) is an error: "Sintaxis incorrecta en el comando ...".
//   Any other statement no rule fits is passed on unchanged.
// - #include takes the directives of the file (its other lines are not
//   program text). A name with a folder is taken from the base folder, any
//   other name is searched in the include folders in order; a header built
//   into the program (std.ch, set.ch ...) answers when no file is found.
//   Otherwise: "Can't open #include file: '<name>'".
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/pp/preprocess_error.h"

namespace zx::xbase::pp {

struct PreprocessorOptions {
    // Folders searched, in this order, for an #include name without a folder.
    std::vector<std::filesystem::path> includeFolders;
    // Where an #include name that holds a folder is taken from (the current
    // folder when empty).
    std::filesystem::path baseFolder;
    // Load the standard commands and constants (std.ch) at start.
    bool standardRules = true;
    // Symbols defined at start: {name, value}.
    std::vector<std::pair<std::string, std::string>> defines;
};

class Preprocessor {
public:
    Preprocessor();
    explicit Preprocessor(PreprocessorOptions options);
    ~Preprocessor();
    Preprocessor(Preprocessor&&) noexcept;
    Preprocessor& operator=(Preprocessor&&) noexcept;
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // Preprocesses one logical line. A directive answers the empty text;
    // so does a line inside a false #ifdef branch or a comment. Several
    // statements in the answer are separated by ";".
    std::string processLine(std::string_view line, std::string_view file = {}, int lineNumber = 0);

    // Starts a new program: #ifdef nesting and comment state are cleared;
    // rules and defines stay.
    void beginProgram();
    // Ends a program: an #ifdef still open is an error ("Falta #endif").
    void endProgram(std::string_view file = {}, int lineNumber = 0);
    // Back to the state right after construction.
    void reset();

    void define(std::string_view name, std::string_view value = {});
    void undefine(std::string_view name);
    bool isDefined(std::string_view name) const;

    void setIncludeFolders(std::vector<std::filesystem::path> folders);
    const std::vector<std::filesystem::path>& includeFolders() const;
    void setBaseFolder(std::filesystem::path folder);

    std::size_t ruleCount() const;
    int conditionalDepth() const;
    // Texts of #stdout directives, in order.
    const std::vector<std::string>& messages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zx::xbase::pp
