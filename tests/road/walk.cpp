/*
 * Runs a list of named steps inside the program's own event loop, one per timer tick, so that a
 * test can drive the program while it runs. A step either performs an action or is polled until
 * its condition holds or its time runs out. Failures are collected, and after a stop the next tick
 * gives up and runs the clean-up. A guard thread watches from outside the loop and ends the
 * process if the walk object is still alive long after its limit.
 */
#include "walk.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QTimer>

namespace zx::road {

namespace {
constexpr int kTickMs = 20;
// After a stop, the time the program has to come to an end before the
// process is ended from the guard.
constexpr std::chrono::seconds kEndGrace{60};
}  // namespace

Walk::Walk(std::chrono::seconds limit) : limit_(limit) {}

Walk::~Walk() {
    {
        // The lock must be released before join(), since the guard needs it to wake. The flag
        // covers a notification sent before the guard starts waiting.
        std::lock_guard lock(guardLock_);
        guardDone_ = true;
    }
    guardWake_.notify_all();
    if (guard_.joinable()) guard_.join();
}

Walk& Walk::then(std::string name, std::function<void()> action) {
    steps_.push_back({std::move(name), std::move(action), {}, {}});
    return *this;
}

Walk& Walk::waitFor(std::string name, std::function<bool()> ready, std::chrono::milliseconds limit) {
    steps_.push_back({std::move(name), {}, std::move(ready), limit});
    return *this;
}

void Walk::start() {
    if (started_) return;
    started_ = true;
    clock_.start();
    guard_ = std::thread([this] {
        std::unique_lock lock(guardLock_);
        // Waits the walk's limit plus the grace: a limit of 300 s gives 360 s. Ticks cannot do
        // this, because they stop when the program blocks its event loop.
        if (guardWake_.wait_for(lock, limit_ + kEndGrace, [this] { return guardDone_; })) return;
        std::fprintf(stderr, "\nEl recorrido no terminó en %lld s (paso: «%s»); se termina el proceso.\n%s",
                     static_cast<long long>((limit_ + kEndGrace).count()), guardStep_.c_str(), guardNote_.c_str());
        std::fflush(stderr);
        // Ends without destructors or stream flushing, hence the explicit flush above.
        std::_Exit(124);
    });
    QTimer::singleShot(0, &ticks_, [this] { tick(); });
}

void Walk::stop(const std::string& why) {
    if (stopped_) return;
    failures_.push_back("«" + current_ + "»: " + why);
    stopped_ = true;
    // The guard thread reads only its own copies of the step name and notes, so these alone need
    // the lock.
    std::lock_guard lock(guardLock_);
    guardNote_ += failures_.back() + "\n";
}

std::string Walk::failureText() const {
    std::string out;
    for (const std::string& f : failures_) out += f + "\n";
    return out;
}

void Walk::giveUp(const std::string& why) {
    stop(why);
    // Set before the clean-up, so that ticks running while it closes windows return at once.
    finished_ = true;
    if (cleanUp_) {
        try {
            cleanUp_();
        } catch (const std::exception& e) {
            failures_.push_back(std::string("al cerrar: ") + e.what());
        }
    }
}

void Walk::programEnded() {
    if (finished_ || stopped_) return;
    // Remaining waits may already hold and are tested once each; an action still to run counts as
    // a failure.
    for (std::size_t n = next_; n < steps_.size(); ++n) {
        const Step& s = steps_[n];
        bool ready = false;
        try {
            ready = s.ready && s.ready();
        } catch (const std::exception&) {
            ready = false;
        }
        if (!ready) {
            failures_.push_back("«" + s.name + "»: el programa terminó antes");
            return;
        }
    }
    next_ = steps_.size();
    finished_ = true;
}

void Walk::tick() {
    if (finished_) return;
    // The next tick first: when this step opens a modal window, the walk
    // goes on inside its loop.
    QTimer::singleShot(kTickMs, &ticks_, [this] { tick(); });
    if (stopped_) return giveUp(failures_.empty() ? "detenido" : failures_.back());
    if (clock_.elapsed() > std::chrono::milliseconds(limit_).count())
        return giveUp("el recorrido entero pasó de " + std::to_string(limit_.count()) + " s");
    if (next_ >= steps_.size()) {
        finished_ = true;
        return;
    }
    Step& s = steps_[next_];
    if (current_ != s.name) {
        std::lock_guard lock(guardLock_);
        current_ = s.name;
        guardStep_ = s.name;
    }
    if (s.ready) {
        if (!waiting_) {
            waiting_ = true;
            waited_.start();
        }
        bool ready = false;
        try {
            ready = s.ready();
        } catch (const std::exception& e) {
            return giveUp(std::string("excepción: ") + e.what());
        }
        if (ready) {
            waiting_ = false;
            ++next_;
        } else if (waited_.elapsed() > s.limit.count()) {
            waiting_ = false;
            giveUp("no ocurrió en " + std::to_string(s.limit.count() / 1000) + " s" +
                   (describe_ ? "; en pantalla: " + describe_() : std::string()));
        }
        return;
    }
    // Advanced before the action runs, because ticks inside a modal window it opens must go on to
    // the next step, not repeat this one.
    ++next_;
    try {
        s.action();
    } catch (const std::exception& e) {
        stop(std::string("excepción: ") + e.what());
    }
}

}  // namespace zx::road
