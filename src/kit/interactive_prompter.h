// The prompter of interactive runs: real Qt dialogs with Spanish buttons.
//
// Without a Qt application (a console tool), or when made for a run that
// nobody watches (`console`), no dialog is shown: the prompt is written to
// stderr and answered as nobody answering would.
#pragma once

#include "kit/prompter.h"

namespace zx::kit {

class InteractivePrompter : public Prompter {
public:
    explicit InteractivePrompter(bool console = false) : console_(console) {}
    Answer ask(const Prompt& prompt) override;
    void wait(const Prompt& prompt, const std::function<void()>& work) override;

private:
    bool console_;
};

}  // namespace zx::kit
