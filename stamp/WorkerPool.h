#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaro {

// Threads that outlive the jobs they serve: a list of many small files would
// otherwise start and join a thread for each file, which costs more than the
// work the thread does. Whoever runs the jobs owns the pool and lends it to
// them; threads are started as work arrives, up to the size asked for, and
// joined when the pool dies (never in a library's unload, where joining
// threads can hang the process).
//
// Tasks belong to an owner (the object whose members they use): cancel drops
// the owner's queued tasks and waits for its running ones, so the owner may
// die safely right after.
class CWorkerPool {
public:
    // Work threads beside the caller's own: one for each further processor.
    static size_t defaultThreads() noexcept;

    explicit CWorkerPool(size_t threads = defaultThreads());
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;
    // Drops the tasks still queued and joins the threads.
    ~CWorkerPool();

    size_t maxThreads() const noexcept { return m_maxThreads; }
    // Queues task; false when there is no thread to run it (a pool of none,
    // or none could be started): the caller then does the work itself.
    bool submit(const void* owner, std::function<void()> task);
    // Drops owner's queued tasks and waits until none of its tasks runs.
    void cancel(const void* owner);

private:
    struct Task {
        const void* owner;
        std::function<void()> work;
    };

    void work();
    // A further thread when the queue outgrows the idle ones; called locked.
    void growFor(std::unique_lock<std::mutex>& lock);
    size_t runningFor(const void* owner) const;

    const size_t m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<Task> m_tasks;
    std::vector<const void*> m_running;  // the owner of each task being run
    size_t m_idle = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace tessaro
