#pragma once
// An HttpGetter answered by the test: it records every request and holds the pending one until
// the test replies.
#include "app/VersionCheck.h"

#include <string>
#include <utility>
#include <vector>

namespace fabricor::test {

class FakeHttpGetter : public HttpGetter {
public:
    void get(const std::string& target, Done done) override {
        targets.push_back(target);
        m_done = std::move(done);
    }
    bool pending() const override { return static_cast<bool>(m_done); }
    void cancel() override {
        if (m_done) {
            ++cancelled;
        }
        m_done = nullptr;
    }
    // Answers the pending request with `body` (empty: the request failed).
    void reply(const std::string& body) {
        Done done = std::move(m_done);
        m_done = nullptr;
        if (done) {
            done(body);
        }
    }

    std::vector<std::string> targets;
    int cancelled = 0;

private:
    Done m_done;
};

} // namespace fabricor::test
