#include "stamp/WorkerPool.h"

#include "platform/Thread.h"

#include <algorithm>
#include <system_error>

namespace tessaro {

size_t CWorkerPool::defaultThreads() noexcept
{
    // The processors this process may run on, not all the machine has.
    const size_t processors = platform::processorCount();
    return processors > 1 ? processors - 1 : 0;
}

CWorkerPool::CWorkerPool(size_t threads) : m_maxThreads(threads)
{
}

CWorkerPool::~CWorkerPool()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        m_tasks.clear();
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

bool CWorkerPool::submit(const void* owner, std::function<void()> task)
{
    std::unique_lock lock(m_mutex);
    if (m_stop) return false;
    m_tasks.push_back(Task{owner, std::move(task)});
    growFor(lock);
    if (m_threads.empty()) {
        m_tasks.pop_back();
        return false;
    }
    lock.unlock();
    m_queued.notify_one();
    return true;
}

void CWorkerPool::growFor(std::unique_lock<std::mutex>& /*locked*/)
{
    if (m_idle >= m_tasks.size() || m_threads.size() >= m_maxThreads) return;
    try {
        m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // No further thread to be had (a process at its limit): the threads
        // there are, or the callers themselves, do the work.
    }
}

size_t CWorkerPool::runningFor(const void* owner) const
{
    return static_cast<size_t>(std::count(m_running.begin(), m_running.end(), owner));
}

void CWorkerPool::cancel(const void* owner)
{
    std::unique_lock lock(m_mutex);
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [&](const Task& t) { return t.owner == owner; }),
                  m_tasks.end());
    m_finished.wait(lock, [&] { return runningFor(owner) == 0; });
}

void CWorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_queued.wait(lock, [&] { return m_stop || !m_tasks.empty(); });
        --m_idle;
        if (m_stop) return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running.push_back(task.owner);
        lock.unlock();
        try {
            task.work();
        } catch (...) {
            // A task reports through its owner; nothing may end the thread.
        }
        task.work = nullptr;  // what it holds goes before its owner may
        lock.lock();
        m_running.erase(std::find(m_running.begin(), m_running.end(), task.owner));
        m_finished.notify_all();
    }
}

} // namespace tessaro
