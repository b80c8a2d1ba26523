#include "db/connection_boxes.h"

#include <string>

#include "kit/prompter.h"
#include "platform/codec.h"

namespace zx::db {

using namespace zx::platform::literals;

namespace {

int buttonNumber(kit::Button b) noexcept {
    switch (b) {
        case kit::Button::Ok: return 1;
        case kit::Button::Cancel: return 2;
        case kit::Button::Retry: return 4;
        case kit::Button::Yes: return 6;
        case kit::Button::No: return 7;
        case kit::Button::None: break;
    }
    return 0;
}

int show(kit::PromptKind kind, std::string_view text, std::string_view caption) {
    kit::Prompt p;
    p.kind = kind;
    p.text = std::string(text);
    p.title = std::string(caption);
    return buttonNumber(kit::prompter().ask(p).button);
}

}  // namespace

std::string_view defaultBoxCaption() noexcept { return "Atención"_w; }

int showErrorBox(std::string_view text, std::string_view caption) {
    return show(kit::PromptKind::Stop, text, caption);
}

int showInfoBox(std::string_view text, std::string_view caption) {
    return show(kit::PromptKind::Information, text, caption);
}

}  // namespace zx::db
