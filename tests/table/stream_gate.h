// Holds the thread that reads a streamed cursor's rows before its first
// block until the test opens the gate, so that what is there while rows
// are still coming can be looked at. A fault that waits on the held rows
// does not hang the run: the gate opens by itself after a long time, and
// the test then finds the rows no longer coming.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "table/row_stream.h"

namespace zx::table::testing {

class StreamGate {
public:
    StreamGate() {
        setStreamHook([this](unsigned long, std::size_t) {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
        });
    }
    ~StreamGate() {
        open();
        setStreamHook({});
    }
    StreamGate(const StreamGate&) = delete;
    StreamGate& operator=(const StreamGate&) = delete;
    void open() {
        {
            const std::lock_guard<std::mutex> lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace zx::table::testing
