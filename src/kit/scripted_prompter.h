// The prompter of tests and scripted runs: answers come from a queue, every
// prompt is written to a transcript, nothing ever waits for a person.
//
// Each queued answer may name the kind of prompt it is for and some
// text that the prompt's title or text must contain (compared without
// case). A prompt takes the answer at the head of the queue when it fits.
// When the queue is empty, or the head does not fit, the prompt is
// unexpected: a failure is recorded (and handed to the failure handler),
// the prompt is answered as nobody answering would (No, Cancel, nothing)
// at once, and the head stays queued for the prompt it was meant for.
//
// Messages (information, stop, alert, wait) need no answer: they take a
// fitting head of the queue when there is one and are otherwise just
// logged, unless setMessagesNeedAnswers(true) makes them strict too.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/prompter.h"

namespace zx::kit {

struct Expectation {
    std::optional<PromptKind> kind;  // none: any kind
    std::string pattern;             // empty: any text
    Answer answer;
};

struct TranscriptEntry {
    Prompt prompt;
    Answer answer;
    bool expected = true;
    std::string failure;  // why it was unexpected
};

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter& expect(PromptKind kind, std::string_view pattern, Answer answer);
    ScriptedPrompter& expectAny(Answer answer);
    ScriptedPrompter& expectYes(std::string_view pattern = {});
    ScriptedPrompter& expectNo(std::string_view pattern = {});

    void setMessagesNeedAnswers(bool strict) { messagesNeedAnswers_ = strict; }
    // Called with each failure as it happens (tests report it at once).
    void setFailureHandler(std::function<void(const std::string&)> handler) { onFailure_ = std::move(handler); }
    // Writes each prompt and its answer to stderr as it happens.
    void setEcho(bool echo) { echo_ = echo; }

    Answer ask(const Prompt& prompt) override;
    void wait(const Prompt& prompt, const std::function<void()>& work) override;

    const std::vector<TranscriptEntry>& transcript() const { return transcript_; }
    // One line per prompt: "[kind] title | text -> answer".
    std::string transcriptText() const;
    std::vector<std::string> failures() const;
    std::size_t pendingAnswers() const { return queue_.size(); }
    void clear();

private:
    bool fits(const Expectation& e, const Prompt& p) const;
    void record(const Prompt& prompt, const Answer& answer, std::string failure);

    std::vector<Expectation> queue_;  // front is the next answer
    std::vector<TranscriptEntry> transcript_;
    std::function<void(const std::string&)> onFailure_;
    bool messagesNeedAnswers_ = false;
    bool echo_ = false;
};

}  // namespace zx::kit
