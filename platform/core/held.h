#pragma once

#include <atomic>
#include <utility>

// A value held apart from its record and shared between copies until one of them changes it;
// nothing at all is held while it is the default. For the fields most records leave empty: a
// large list of records then carries one pointer for them instead of the fields (a shared_ptr
// would be two).
template <class T> class Held
{
public:
    Held() = default;
    Held(T value) // NOLINT(google-explicit-constructor): assigned like the value itself
    {
        if (!(value == T{}))
            m_box = new Box{std::move(value)};
    }
    Held(const Held &other) : m_box(other.m_box)
    {
        if (m_box)
            m_box->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Held(Held &&other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
    Held &operator=(Held other) noexcept
    {
        std::swap(m_box, other.m_box);
        return *this;
    }
    ~Held() { release(); }

    const T &operator*() const { return m_box ? m_box->value : none(); }
    const T *operator->() const { return &**this; }

    // The value to change, no longer shared with any copy.
    T &edit()
    {
        if (!m_box) {
            m_box = new Box{T{}};
        } else if (m_box->refs.load(std::memory_order_acquire) > 1) {
            Box *own = new Box{m_box->value};
            release();
            m_box = own;
        }
        return m_box->value;
    }

    bool operator==(const Held &other) const
    {
        return m_box == other.m_box || **this == *other;
    }

private:
    struct Box
    {
        T value;
        std::atomic<int> refs{1};
    };

    void release()
    {
        if (m_box && m_box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_box;
        m_box = nullptr;
    }

    static const T &none()
    {
        static const T value{};
        return value;
    }

    Box *m_box = nullptr;
};
