#pragma once

// Threads with a stack of the caller's size, and how many processors the
// process may use. One implementation per system (ThreadPosix.cpp: pthreads;
// ThreadWin32.cpp: _beginthreadex, as the work uses the C runtime).
// std::thread cannot choose its stack, and Windows gives a new thread 1 MB.

#include <cstddef>
#include <functional>
#include <memory>

namespace tessaro::platform {

// A thread of the process's own that runs one piece of work; destroying the
// object waits for the work to end, so no thread outlives what it uses.
class CThread {
public:
    // Starts work on a new thread whose stack has stackBytes of address
    // space, reserved rather than committed: the system backs its pages as
    // the thread reaches them. Null when the system starts no thread; work
    // has not run then. work must not throw.
    static std::unique_ptr<CThread> start(std::function<void()> work, size_t stackBytes);

    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    ~CThread();

    // The work and the system's handle of its thread, as each system has them.
    struct State;

private:
    struct Token {};

public:
    CThread(Token, std::unique_ptr<State> state) noexcept;

private:
    std::unique_ptr<State> m_state;
};

// The processors this process may run on: those of its affinity where the
// system says, else the machine's; at least 1.
unsigned processorCount() noexcept;

} // namespace tessaro::platform
