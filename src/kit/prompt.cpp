#include "kit/prompt.h"
#include "platform/text_helpers.h"

#include <utility>

namespace zx::kit {

namespace {
}  // namespace

std::string_view promptKindName(PromptKind kind) {
    switch (kind) {
        case PromptKind::Information: return "info";
        case PromptKind::Stop: return "stop";
        case PromptKind::Alert: return "alert";
        case PromptKind::YesNo: return "yesno";
        case PromptKind::NoYes: return "noyes";
        case PromptKind::YesNoCancel: return "yesnocancel";
        case PromptKind::RetryCancel: return "retrycancel";
        case PromptKind::Input: return "input";
        case PromptKind::Wait: return "wait";
        case PromptKind::OpenFile: return "openfile";
        case PromptKind::SaveFile: return "savefile";
        case PromptKind::Folder: return "folder";
        case PromptKind::Color: return "color";
        case PromptKind::Font: return "font";
        case PromptKind::Choice: return "choice";
    }
    return "?";
}

bool isMessageKind(PromptKind kind) {
    return kind == PromptKind::Information || kind == PromptKind::Stop || kind == PromptKind::Alert ||
           kind == PromptKind::Wait;
}

std::string_view buttonName(Button button) {
    switch (button) {
        case Button::None: return "none";
        case Button::Ok: return "ok";
        case Button::Yes: return "yes";
        case Button::No: return "no";
        case Button::Cancel: return "cancel";
        case Button::Retry: return "retry";
    }
    return "?";
}

std::vector<FileFilter> parseFileFilters(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto bar = text.find('|');
        parts.push_back(platform::trimBlanks(text.substr(0, bar)));
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1].empty()) continue;
        filters.push_back({std::string(parts[i].empty() ? parts[i + 1] : parts[i]), std::string(parts[i + 1])});
    }
    return filters;
}

Answer Answer::withText(std::string text, int index) {
    Answer a = of(Button::Ok);
    a.text = std::move(text);
    a.index = index;
    return a;
}

Answer Answer::withIndex(int index) {
    Answer a = of(Button::Ok);
    a.index = index;
    return a;
}

Answer Answer::withColor(std::uint32_t color) {
    Answer a = of(Button::Ok);
    a.color = color;
    return a;
}

Answer Answer::withFont(FontDesc font) {
    Answer a = of(Button::Ok);
    a.font = std::move(font);
    return a;
}

bool buttonFits(PromptKind kind, Button button) {
    switch (kind) {
        case PromptKind::Information:
        case PromptKind::Stop:
        case PromptKind::Alert:
        case PromptKind::Wait: return button == Button::Ok;
        case PromptKind::YesNo:
        case PromptKind::NoYes: return button == Button::Yes || button == Button::No;
        case PromptKind::YesNoCancel: return button == Button::Yes || button == Button::No || button == Button::Cancel;
        case PromptKind::RetryCancel: return button == Button::Retry || button == Button::Cancel;
        default: return button == Button::Ok || button == Button::Cancel;
    }
}

Answer refusalOf(PromptKind kind) {
    if (isMessageKind(kind)) return Answer::ok();
    if (kind == PromptKind::YesNo || kind == PromptKind::NoYes) return Answer::no();
    return Answer::cancel();
}

}  // namespace zx::kit
