// The prompter of interactive runs: real Qt dialogs with Spanish buttons.
//
// Without a Qt application (a console tool) no dialog can be shown: the
// prompt is written to stderr and answered as nobody answering would.
#pragma once

#include "kit/prompter.h"

namespace zx::kit {

class InteractivePrompter : public Prompter {
public:
    Answer ask(const Prompt& prompt) override;
    void wait(const Prompt& prompt, const std::function<void()>& work) override;
};

}  // namespace zx::kit
