// Runs a piece of a test on a thread of its own with a stack of a given
// size, and waits for it. For tests of deep recursion: sanitizer builds
// make every frame several times larger than the program's, so the depth a
// real run reaches needs more room there. The runtime measures its stack
// guard on the thread that makes the VM, so make the VM inside `body`.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>

namespace zx::test_support {

inline void runOnLargeStack(std::size_t bytes, const std::function<void()>& body) {
    struct Job {
        const std::function<void()>* body;
        std::exception_ptr error;
    } job{&body, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        try {
            (*j->body)();
        } catch (...) {
            j->error = std::current_exception();
        }
        return nullptr;
    };
    const int rc = pthread_create(&thread, &attr, run, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("no se pudo crear el hilo de la prueba");
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
}

}  // namespace zx::test_support
