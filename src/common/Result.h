#pragma once
// A value or an error text, for operations whose failure the user must see.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace fabricor {

struct Error {
    explicit Error(std::string text = {}, int index = -1, std::vector<long long> values = {})
        : message(std::move(text)), textIndex(index), numbers(std::move(values)) {}

    std::string message;
    // Where the user must read the failure in their language: the string-table entry and the
    // numbers of its "%d" placeholders (-1: the message alone says it).
    int textIndex;
    std::vector<long long> numbers;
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
    const Error& failure() const { return std::get<1>(m_data); }

private:
    std::variant<T, Error> m_data;
};

// Result of an operation that yields nothing but may fail.
struct Status {
    std::string errorText; // empty when the operation succeeded
    int textIndex = -1;    // as in Error
    std::vector<long long> numbers;
    bool ok() const { return errorText.empty(); }
    explicit operator bool() const { return ok(); }
    static Status success() { return {}; }
    static Status failure(std::string text) {
        return {text.empty() ? std::string("unknown error") : std::move(text), -1, {}};
    }
    static Status failure(const Error& error) {
        Status status = failure(error.message);
        status.textIndex = error.textIndex;
        status.numbers = error.numbers;
        return status;
    }
    // The failure as an Error, its string-table entry kept.
    Error asError() const { return Error{errorText, textIndex, numbers}; }
};

} // namespace fabricor
