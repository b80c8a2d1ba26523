#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/codec.h"
#include "platform/file_descriptor.h"
#include "platform/os_error.h"
#include "platform/path.h"

extern char** environ;

namespace zx::platform {

using namespace literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(std::string_view what, std::string_view subject, int code = 0) {
    std::string message(what);
    message.append(": ");
    message.append(subject);
    if (code != 0) {
        message.append(" (");
        message.append(utf8ToCp1252(osErrorText(code)));
        message.append(")");
    }
    throw ProcessError(message);
}


// NULL-terminated array of C strings over owned storage.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> items) : items_(std::move(items)) {
        pointers_.reserve(items_.size() + 1);
        for (auto& s : items_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> items_;
    std::vector<char*> pointers_;
};

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Our environment with the extra "NAME=value" entries added; an extra entry
// replaces ours of the same name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (const std::string& e : extra)
        if (e.find('=') == std::string::npos || e.front() == '=' || hasNul(e))
            fail("Variable de entorno no válida"_w, e.substr(0, e.find('\0')));
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** p = environ; p && *p; ++p) {
        const std::string_view entry(*p);
        bool replaced = false;
        for (const std::string& e : extra)
            if (nameOf(e) == nameOf(entry)) replaced = true;
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The file to execute for argv[0]: a name with "/" as it is (relative to
// the working folder), else the first executable file of that name on the
// child's PATH.
std::string findProgram(const std::string& name, const std::vector<std::string>& env) {
    if (name.find('/') != std::string::npos) return name;
    std::string_view searchPath = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& e : env)
        if (e.starts_with("PATH=")) searchPath = std::string_view(e).substr(5);
    std::size_t pos = 0;
    while (pos <= searchPath.size()) {
        std::size_t end = searchPath.find(':', pos);
        if (end == std::string_view::npos) end = searchPath.size();
        std::string candidate(searchPath.substr(pos, end - pos));
        if (candidate.empty()) candidate = ".";
        candidate.push_back('/');
        candidate.append(name);
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        pos = end + 1;
    }
    fail("No se encuentra el programa", name);
}

FileDescriptor openRedirect(const fs::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail("No se puede crear el archivo de salida", pathToText(file), errno);
    return fd;
}

// Starts the program. `stdoutFd`, when not -1, becomes its standard output
// (it wins over options.stdoutFile). With `ownGroup` the child leads a new
// process group, so a timeout can stop what it started as well.
pid_t spawn(const std::vector<std::string>& argv, const ProcessOptions& options, int stdoutFd,
            bool ownGroup) {
    if (argv.empty() || argv[0].empty()) fail("No se puede ejecutar el programa", "(sin nombre)");
    for (const std::string& a : argv)
        if (hasNul(a)) fail("Argumento no válido (carácter nulo)"_w, argv[0].substr(0, argv[0].find('\0')));
    if (!options.workingDir.empty()) {
        struct stat st;
        if (::stat(options.workingDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            fail("No existe la carpeta de trabajo", pathToText(options.workingDir));
    }

    std::vector<std::string> env = childEnvironment(options.extraEnvironment);
    const std::string program = findProgram(argv[0], env);

    FileDescriptor outFile, errFile;
    if (stdoutFd < 0 && options.stdoutFile) outFile = openRedirect(*options.stdoutFile);
    if (options.stderrFile) errFile = openRedirect(*options.stderrFile);

    SpawnActions actions;
    if (stdoutFd >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), stdoutFd, STDOUT_FILENO);
    else if (outFile.get() >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), outFile.get(), STDOUT_FILENO);
    if (errFile.get() >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), errFile.get(), STDERR_FILENO);
    if (!options.workingDir.empty())
        ::posix_spawn_file_actions_addchdir_np(actions.get(), options.workingDir.c_str());
    // Descriptors other code left inheritable (database sockets, open
    // files) stay with us.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    SpawnAttributes attr;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    ::posix_spawnattr_setsigmask(attr.get(), &none);
    ::posix_spawnattr_setsigdefault(attr.get(), &all);
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(attr.get(), 0);
    }
    ::posix_spawnattr_setflags(attr.get(), flags);

    const CStringArray args(argv);
    const CStringArray envp(std::move(env));
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), attr.get(), args.get(), envp.get());
    if (rc != 0) fail("No se puede ejecutar el programa", argv[0], rc);
    return pid;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A started child that is killed and reaped if we leave before waiting.
class Child {
public:
    Child(pid_t pid, bool ownGroup) : pid_(pid), ownGroup_(ownGroup) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            kill();
            int status;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    pid_t pid() const { return pid_; }

    // Stops the child (and, when it leads one, its process group).
    void kill() const {
        if (ownGroup_) ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }

    // Waits for the child to end and returns its exit code.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            const pid_t pid = pid_;
            pid_ = -1;
            fail("No se puede esperar al programa", std::to_string(static_cast<long>(pid)), err);
        }
        pid_ = -1;
        return exitCodeOf(status);
    }

    // Waits until the child ends or the deadline passes; true when it ended
    // (it is then still to be reaped by wait()).
    bool waitUntil(Clock::time_point deadline) const {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            FileDescriptor holder(pidfd);
            for (;;) {
                pollfd p{pidfd, POLLIN, 0};
                const int rc = ::poll(&p, 1, remainingMs(deadline));
                if (rc > 0) return true;
                if (rc == 0) {
                    if (Clock::now() >= deadline) return false;
                    continue;
                }
                if (errno != EINTR) break;  // fall back to polling below
            }
        }
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_)
                return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static int remainingMs(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        return left > 1'000'000 ? 1'000'000 : static_cast<int>(left);
    }

private:
    pid_t pid_;
    bool ownGroup_;
};

}  // namespace

int runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    const bool timed = options.timeout.has_value();
    Child child(spawn(argv, options, -1, timed), timed);
    if (timed && !child.waitUntil(Clock::now() + *options.timeout)) child.kill();
    return child.wait();
}

long startProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    const pid_t pid = spawn(argv, options, -1, false);
    // A thread of its own waits for the child so it never lingers as a zombie.
    try {
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child runs on and is reaped when we end.
    }
    return static_cast<long>(pid);
}

ProcessOutput runProcessCapture(const std::vector<std::string>& argv, const ProcessOptions& options) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("No se puede ejecutar el programa", argv.empty() ? "" : argv[0], errno);
    FileDescriptor readEnd(fds[0]), writeEnd(fds[1]);

    const bool timed = options.timeout.has_value();
    const auto deadline = timed ? Clock::now() + *options.timeout : Clock::time_point::max();
    Child child(spawn(argv, options, writeEnd.get(), timed), timed);
    writeEnd.reset();

    ProcessOutput result;
    char buffer[16384];
    bool timedOut = false;
    for (;;) {
        if (timed && !timedOut) {
            pollfd p{readEnd.get(), POLLIN, 0};
            const int rc = ::poll(&p, 1, Child::remainingMs(deadline));
            if (rc < 0 && errno == EINTR) continue;
            if (rc == 0) {
                if (Clock::now() < deadline) continue;
                // Out of time: stop it, keep what it wrote, read no further.
                child.kill();
                timedOut = true;
                ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
                continue;
            }
        }
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // end of output, an error, or nothing more after a timeout
    }
    result.exitCode = child.wait();
    return result;
}

}  // namespace zx::platform
