#pragma once
// A clock that moves only when slept on, and an echo probe whose replies follow a script.
#include "update/Clock.h"
#include "update/EchoProbe.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fabricor::test {

class FakeClock : public Clock {
public:
    std::int64_t nowMs() override { return m_now; }
    void sleepMs(int ms) override {
        longestSleep = std::max(longestSleep, ms);
        m_now += ms;
    }
    int longestSleep = 0;

private:
    std::int64_t m_now = 1000000;
};

// One scripted answer per request: the delay after sending and the data size of the reply;
// no entry (or nullopt size) means the request is never answered.
struct ScriptedReply {
    int delayMs = 0;
    std::optional<std::size_t> bytes;
};

class FakeProbe : public EchoProbe {
public:
    explicit FakeProbe(Clock& clock) : m_clock(clock) {}
    void open(const Ipv4Address& address) override {
        ++opens;
        if (throwOnOpen) {
            throw std::runtime_error("no echo facility");
        }
        target = address.text();
    }
    void send(std::string_view data) override {
        if (throwOnSend == static_cast<int>(sent.size()) + 1) {
            throw std::runtime_error("send failed");
        }
        sent.emplace_back(data);
        m_sentAt = m_clock.nowMs();
    }
    std::optional<std::size_t> poll() override {
        const std::size_t index = sent.size() - 1;
        if (sent.empty() || index >= replies.size() || !replies[index].bytes) {
            return std::nullopt;
        }
        if (m_clock.nowMs() - m_sentAt >= replies[index].delayMs && !m_answered[index]) {
            m_answered[index] = true;
            return replies[index].bytes;
        }
        return std::nullopt;
    }
    void close() override { ++closes; }

    void script(std::vector<ScriptedReply> r) {
        replies = std::move(r);
        sent.clear();
        m_answered.assign(replies.size(), false);
    }

    std::vector<ScriptedReply> replies;
    std::vector<std::string> sent;
    std::string target;
    int opens = 0;
    int closes = 0;
    bool throwOnOpen = false;
    int throwOnSend = 0; // 1-based request number that throws; 0 never

private:
    Clock& m_clock;
    std::int64_t m_sentAt = 0;
    std::vector<bool> m_answered;
};

} // namespace fabricor::test
