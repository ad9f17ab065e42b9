#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace tessaro {

// Base of the shared PDF composites (arrays, dictionaries, streams). A new
// object starts with one reference, owned by its maker; the last release
// destroys it. Counts are plain integers: one document belongs to one thread.
class CRefCounted {
public:
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    void retain() const noexcept { ++m_refCount; }
    void release() const noexcept
    {
        if (--m_refCount == 0) {
            std::unique_ptr<const CRefCounted> last(this);
        }
    }
    int32_t refCount() const noexcept { return m_refCount; }

    virtual ~CRefCounted() = default;

protected:
    CRefCounted() = default;

private:
    mutable int32_t m_refCount = 1;
};

// Intrusive pointer over retain/release. It holds exactly one reference.
template <class T>
class RefPtr {
public:
    RefPtr() noexcept = default;
    RefPtr(std::nullptr_t) noexcept {}
    // Shares p: takes a reference of its own.
    explicit RefPtr(T* p) noexcept : m_ptr(p)
    {
        if (m_ptr) m_ptr->retain();
    }
    // Takes over the caller's reference to p.
    static RefPtr adopt(T* p) noexcept
    {
        RefPtr r;
        r.m_ptr = p;
        return r;
    }
    RefPtr(const RefPtr& other) noexcept : RefPtr(other.m_ptr) {}
    RefPtr(RefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    template <class U>
    RefPtr(RefPtr<U>&& other) noexcept : m_ptr(other.detach()) {}
    template <class U>
    RefPtr(const RefPtr<U>& other) noexcept : RefPtr(other.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    void reset() noexcept
    {
        if (T* p = std::exchange(m_ptr, nullptr)) p->release();
    }
    // Gives the held reference to the caller.
    T* detach() noexcept { return std::exchange(m_ptr, nullptr); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.m_ptr == b.m_ptr; }

private:
    T* m_ptr = nullptr;
};

template <class T, class... Args>
RefPtr<T> makeRef(Args&&... args)
{
    return RefPtr<T>::adopt(std::make_unique<T>(std::forward<Args>(args)...).release());
}

} // namespace tessaro
