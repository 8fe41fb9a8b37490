#pragma once

// GMime inside the core: included by source files only (GMime is linked privately).

// Qt defines "signals" as a keyword; GLib uses it as a member name.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

// Sets GMime up once for the process; safe to call from any thread. GMime
// objects must then not be shared between threads.
void EnsureGMime();

// Owns one reference to a GObject and drops it at the end of the scope.
template <typename T> class GObjectPtr
{
public:
    explicit GObjectPtr(T *object = nullptr)
        : m_object(object)
    {
    }
    ~GObjectPtr()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    GObjectPtr(const GObjectPtr &) = delete;
    GObjectPtr &operator=(const GObjectPtr &) = delete;

    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T *m_object;
};
