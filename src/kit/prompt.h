// What a box or picker asks, and what the user answered.
//
// Every message box, input box, wait message and picker of the program is a
// Prompt handed to the prompter (kit/prompter.h); the answer comes back as
// an Answer. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/font_desc.h"

namespace zx::kit {

enum class PromptKind {
    Information,  // text and an OK button
    Stop,         // an error: text and an OK button
    Alert,        // a warning: text and an OK button
    YesNo,        // Yes is the default button
    NoYes,        // No is the default button
    YesNoCancel,
    RetryCancel,
    Input,        // one line of text, starting from a default
    Wait,         // a message shown while work runs; nothing to answer
    OpenFile,
    SaveFile,
    Folder,
    Color,
    Font,
    Choice,       // one item of a list
};

// Short lower-case name of a kind ("yesno", "openfile"...), for transcripts.
std::string_view promptKindName(PromptKind kind);

// Message kinds only inform: the one button there is can only be OK.
bool isMessageKind(PromptKind kind);

enum class Button { None, Ok, Yes, No, Cancel, Retry };
std::string_view buttonName(Button button);

// One entry of a file picker's filter: "Archivo DBF (*.dbf)" with "*.dbf".
struct FileFilter {
    std::string description;
    std::string patterns;  // one or more patterns separated by ';'
    bool operator==(const FileFilter&) const = default;
};

// Filters written as programs write them: description, "|", patterns, "|",
// description, "|", patterns... Blanks around each part are dropped; a
// description without its patterns is ignored.
std::vector<FileFilter> parseFileFilters(std::string_view text);

struct Prompt {
    PromptKind kind = PromptKind::Information;
    std::string title;
    std::string text;
    // Input: the default text. Pickers: the start file or folder.
    std::string initial;
    std::vector<FileFilter> filters;  // OpenFile, SaveFile
    std::vector<std::string> items;   // Choice
    int initialIndex = 0;             // Choice: the item selected at first
    std::uint32_t color = 0;          // Color: the colour number to start from
    FontDesc font;                    // Font: the font to start from
    double seconds = 0;               // Wait without work: how long the message shows
};

struct Answer {
    Button button = Button::None;
    std::string text;  // Input: the text; pickers: the chosen path
    int index = -1;    // Choice: the chosen item; OpenFile/SaveFile: the filter (from 0)
    std::uint32_t color = 0;
    FontDesc font;

    static Answer of(Button button) {
        Answer a;
        a.button = button;
        return a;
    }
    static Answer ok() { return of(Button::Ok); }
    static Answer yes() { return of(Button::Yes); }
    static Answer no() { return of(Button::No); }
    static Answer cancel() { return of(Button::Cancel); }
    static Answer retry() { return of(Button::Retry); }
    static Answer withText(std::string text, int index = -1);
    static Answer withIndex(int index);
    static Answer withColor(std::uint32_t color);
    static Answer withFont(FontDesc font);

    bool operator==(const Answer&) const = default;
};

// Whether a kind can be given that button ("yesno" takes Yes or No...).
bool buttonFits(PromptKind kind, Button button);

// The answer a box gets when nobody can answer it: OK for messages, No for
// yes/no questions, Cancel for everything else.
Answer refusalOf(PromptKind kind);

}  // namespace zx::kit
