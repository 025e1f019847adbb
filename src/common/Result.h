#pragma once
// A value or an error text, for operations whose failure the user must see.
#include <string>
#include <utility>
#include <variant>

namespace fabricor {

struct Error {
    std::string message;
};

template <class T> class Result {
public:
    Result(T value) : m_data(std::move(value)) {}
    Result(Error error) : m_data(std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_data); }
    const T& value() const& { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(m_data).message; }

private:
    std::variant<T, Error> m_data;
};

// Result of an operation that yields nothing but may fail.
struct Status {
    std::string errorText; // empty when the operation succeeded
    bool ok() const { return errorText.empty(); }
    explicit operator bool() const { return ok(); }
    static Status success() { return {}; }
    static Status failure(std::string text) {
        return {text.empty() ? std::string("unknown error") : std::move(text)};
    }
};

} // namespace fabricor
