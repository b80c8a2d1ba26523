#include "kit/scripted_prompter.h"

#include <cstdio>
#include <utility>

#include "platform/codec.h"

namespace zx::kit {

namespace {

std::string describe(const Prompt& p) {
    std::string s = "[";
    s += promptKindName(p.kind);
    s += "] ";
    s += p.title;
    s += " | ";
    s += p.text;
    return s;
}

std::string describe(const Answer& a) {
    std::string s(buttonName(a.button));
    if (!a.text.empty()) s += " \"" + a.text + "\"";
    if (a.index >= 0) s += " #" + std::to_string(a.index);
    return s;
}

bool containsNoCase(const std::string& haystack, const std::string& needle) {
    return platform::cp1252Upper(haystack).find(platform::cp1252Upper(needle)) != std::string::npos;
}

}  // namespace

ScriptedPrompter& ScriptedPrompter::expect(PromptKind kind, std::string_view pattern, Answer answer) {
    queue_.push_back({kind, std::string(pattern), std::move(answer)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectAny(Answer answer) {
    queue_.push_back({std::nullopt, {}, std::move(answer)});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectYes(std::string_view pattern) {
    queue_.push_back({std::nullopt, std::string(pattern), Answer::yes()});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectNo(std::string_view pattern) {
    queue_.push_back({std::nullopt, std::string(pattern), Answer::no()});
    return *this;
}

bool ScriptedPrompter::fits(const Expectation& e, const Prompt& p) const {
    if (e.kind && *e.kind != p.kind) return false;
    // An answer that the box cannot take (Retry for a yes/no) does not fit.
    if (!buttonFits(p.kind, e.answer.button)) return false;
    if (e.pattern.empty()) return true;
    return containsNoCase(p.title, e.pattern) || containsNoCase(p.text, e.pattern);
}

void ScriptedPrompter::record(const Prompt& prompt, const Answer& answer, std::string failure) {
    const bool expected = failure.empty();
    transcript_.push_back({prompt, answer, expected, std::move(failure)});
    const TranscriptEntry& entry = transcript_.back();
    if (echo_)
        std::fprintf(stderr, "zx prompt: %s -> %s%s\n", platform::cp1252ToUtf8(describe(prompt)).c_str(),
                     platform::cp1252ToUtf8(describe(answer)).c_str(), expected ? "" : " (no esperada)");
    if (!expected && onFailure_) onFailure_(entry.failure);
}

Answer ScriptedPrompter::ask(const Prompt& prompt) {
    if (!queue_.empty() && fits(queue_.front(), prompt)) {
        Answer answer = std::move(queue_.front().answer);
        queue_.erase(queue_.begin());
        record(prompt, answer, {});
        return answer;
    }
    const Answer refusal = refusalOf(prompt.kind);
    if (isMessageKind(prompt.kind) && !messagesNeedAnswers_) {
        record(prompt, refusal, {});
        return refusal;
    }
    std::string failure = "caja no esperada: " + describe(prompt);
    if (!queue_.empty()) {
        const Expectation& head = queue_.front();
        failure += "; se esperaba [";
        failure += head.kind ? promptKindName(*head.kind) : std::string_view("cualquiera");
        failure += "] \"" + head.pattern + "\" -> " + describe(head.answer);
    }
    record(prompt, refusal, std::move(failure));
    return refusal;
}

void ScriptedPrompter::wait(const Prompt& prompt, const std::function<void()>& work) {
    ask(prompt);
    if (work) work();
}

std::string ScriptedPrompter::transcriptText() const {
    std::string out;
    for (const auto& e : transcript_) {
        out += describe(e.prompt);
        out += " -> ";
        out += describe(e.answer);
        if (!e.expected) out += " (no esperada)";
        out += '\n';
    }
    return out;
}

std::vector<std::string> ScriptedPrompter::failures() const {
    std::vector<std::string> out;
    for (const auto& e : transcript_)
        if (!e.expected) out.push_back(e.failure);
    return out;
}

void ScriptedPrompter::clear() {
    queue_.clear();
    transcript_.clear();
}

}  // namespace zx::kit
