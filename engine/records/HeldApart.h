#pragma once
#include <QString>
#include <QStringView>

#include <utility>

// A value that most records leave unset, kept on the heap only while it is set: an unset one costs a
// null pointer instead of the value's own size. A value is unset when its isNull() says so; an unset
// value is never held, so "held" and "set" are the same. Copies copy the value; a move leaves the
// source unset.
template <class T>
class HeldApart {
public:
    HeldApart() noexcept = default;
    HeldApart(const HeldApart& other) : held(other.held ? new T(*other.held) : nullptr) {}
    HeldApart(HeldApart&& other) noexcept : held(std::exchange(other.held, nullptr)) {}
    ~HeldApart() { delete held; }

    HeldApart& operator=(const HeldApart& other)
    {
        if (this != &other)
            set(other.get());
        return *this;
    }
    HeldApart& operator=(HeldApart&& other) noexcept
    {
        if (this != &other) {
            delete held;
            held = std::exchange(other.held, nullptr);
        }
        return *this;
    }

    const T& get() const noexcept { return held ? *held : unsetValue(); }
    // The value while set, else null: a read of one field that needs no unset value of the whole.
    const T* find() const noexcept { return held; }
    bool isSet() const noexcept { return held != nullptr; }

    template <class V>
    void set(V&& value)
    {
        if (value.isNull()) {
            reset();
        } else if (held) {
            *held = std::forward<V>(value);
        } else {
            held = new T(std::forward<V>(value));
        }
    }

    // Changes the value in place (made unset first when none is held); it is let go when the change
    // leaves it unset. A reference taken from get() before the change does not outlive it.
    template <class Change>
    void edit(Change&& change)
    {
        if (!held)
            held = new T();
        change(*held);
        if (held->isNull())
            reset();
    }

    void reset() noexcept { delete std::exchange(held, nullptr); }

private:
    static const T& unsetValue() noexcept
    {
        static const T& value = *new T{};
        return value;
    }

    T* held = nullptr;
};

// A string most records leave null, eight bytes instead of a QString's 24. It reads as a
// `const QString&` and takes a QString; null and empty stay two different values.
class CompactString {
public:
    CompactString() noexcept = default;
    CompactString(const QString& text) { value.set(text); }
    CompactString(QString&& text) { value.set(std::move(text)); }

    CompactString& operator=(const QString& text)
    {
        value.set(text);
        return *this;
    }
    CompactString& operator=(QString&& text)
    {
        value.set(std::move(text));
        return *this;
    }

    operator const QString&() const noexcept { return value.get(); }
    const QString& get() const noexcept { return value.get(); }
    bool isNull() const noexcept { return !value.isSet(); }
    bool isEmpty() const noexcept { return value.get().isEmpty(); }

    friend bool operator==(const CompactString& a, const CompactString& b) { return a.get() == b.get(); }
    friend bool operator==(const CompactString& a, const QString& b) { return a.get() == b; }
    friend bool operator==(const CompactString& a, QStringView b) { return a.get() == b; }
    friend bool operator==(const CompactString& a, QLatin1StringView b) { return a.get() == b; }

private:
    HeldApart<QString> value;
};
