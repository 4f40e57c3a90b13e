#pragma once

#include <memory>
#include <utility>

// A value held apart from its record and shared between copies until one of them changes it;
// nothing at all is held while it is the default. For the fields most records leave empty: a
// large list of records then carries a pointer for them instead of the fields.
template <class T> class Held
{
public:
    Held() = default;
    Held(T value) // NOLINT(google-explicit-constructor): assigned like the value itself
    {
        if (!(value == T{}))
            m_value = std::make_shared<T>(std::move(value));
    }

    const T &operator*() const { return m_value ? *m_value : none(); }
    const T *operator->() const { return &**this; }

    // The value to change, no longer shared with any copy.
    T &edit()
    {
        if (!m_value)
            m_value = std::make_shared<T>();
        else if (m_value.use_count() > 1)
            m_value = std::make_shared<T>(*m_value);
        return *m_value;
    }

    bool operator==(const Held &other) const { return **this == *other; }

private:
    static const T &none()
    {
        static const T value{};
        return value;
    }

    std::shared_ptr<T> m_value;
};
