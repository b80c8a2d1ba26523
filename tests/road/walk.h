// A person's walk through the running program: steps done in order, each
// either an action (keys, clicks, looking at the screen) or a wait for
// something to show. The walk ticks on the event loop that is running at
// the moment, so an action that opens a modal window leaves the following
// steps to run inside that window's loop, as a person goes on working in
// the window that came up.
//
// Every wait is bounded; a wait that runs out, or an action that finds the
// screen not as it needs, stops the walk with a message naming the step.
// A stopped walk runs its clean-up (closing what is open) so the program
// ends; a watchdog stops a walk that takes too long altogether, and a last
// guard on another thread ends the process if even that does not help, so
// a test never hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QObject>

namespace zx::road {

class Walk {
public:
    explicit Walk(std::chrono::seconds limit);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // An action, run once when its turn comes.
    Walk& then(std::string name, std::function<void()> action);
    // Waits until the condition holds (checked at every tick), for at most
    // the time given.
    Walk& waitFor(std::string name, std::function<bool()> ready, std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Starts ticking on the event loop; the program is started after this.
    void start();
    // Called by an action that finds the screen not as it needs: the walk
    // stops after this action.
    void stop(const std::string& why);
    // What closes whatever is open when the walk stops early.
    void onStop(std::function<void()> cleanUp) { cleanUp_ = std::move(cleanUp); }
    // What the screen shows, added to the message of a wait that ran out.
    void describeWith(std::function<std::string()> describe) { describe_ = std::move(describe); }

    // After the program has ended: the waits still left (the last one
    // waits for the program to close its frame) are looked at once more;
    // the walk is finished when they all hold and no action is left.
    void programEnded();

    bool finished() const { return finished_; }
    bool stopped() const { return stopped_; }
    const std::string& step() const { return current_; }
    const std::vector<std::string>& failures() const { return failures_; }
    std::string failureText() const;

private:
    void tick();
    void giveUp(const std::string& why);

    struct Step {
        std::string name;
        std::function<void()> action;
        std::function<bool()> ready;
        std::chrono::milliseconds limit{0};
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool waiting_ = false;
    QElapsedTimer waited_;
    std::string current_;
    bool started_ = false;
    bool finished_ = false;
    bool stopped_ = false;
    std::vector<std::string> failures_;
    std::function<void()> cleanUp_;
    std::function<std::string()> describe_;
    std::chrono::seconds limit_;
    QElapsedTimer clock_;
    QObject ticks_;  // the ticks' context: none runs after the walk is gone

    // The last guard: ends the process when the walk's own stop did not
    // bring the program to an end.
    std::thread guard_;
    std::mutex guardLock_;
    std::condition_variable guardWake_;
    bool guardDone_ = false;
    std::string guardNote_;  // the failures, for the guard's message
    std::string guardStep_;  // the step running
};

}  // namespace zx::road
