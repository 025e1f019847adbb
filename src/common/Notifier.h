#pragma once
// Change notices of a core object to whoever listens (the views of an editor's data).
//
// - subscribe() hands back a Subscription; the listener is told while that object lives, and
//   destroying it (or reset()) ends the listening, so no notice reaches a listener that is gone.
// - Either side may end first: a Subscription that outlives its Notifier does nothing.
// - A listener may subscribe or end subscriptions while it is told; a listener whose subscription
//   ended during a notice is not told any more, not even of the notice under way.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace fabricor {

class Subscription {
public:
    Subscription() = default;
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Ends the listening now.
    void reset() {
        if (m_end) {
            std::exchange(m_end, nullptr)();
        }
    }
    bool active() const { return static_cast<bool>(m_end); }

private:
    template <class Event> friend class Notifier;
    explicit Subscription(std::function<void()> end) : m_end(std::move(end)) {}
    std::function<void()> m_end;
};

template <class Event> class Notifier {
public:
    using Listener = std::function<void(const Event&)>;

    Notifier() : m_listeners(std::make_shared<Listeners>()) {}
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    [[nodiscard]] Subscription subscribe(Listener listener) {
        const int id = m_listeners->nextId++;
        m_listeners->list.push_back({id, std::make_shared<Listener>(std::move(listener))});
        return Subscription([weak = std::weak_ptr<Listeners>(m_listeners), id] {
            if (const auto listeners = weak.lock()) {
                std::erase_if(listeners->list, [id](const Entry& entry) { return entry.id == id; });
            }
        });
    }

    void notify(const Event& event) const {
        // The listeners of this moment, each asked again before it is told: one may have been ended
        // by another's reaction.
        const std::vector<Entry> listeners = m_listeners->list;
        for (const Entry& entry : listeners) {
            const auto& now = m_listeners->list;
            if (std::any_of(now.begin(), now.end(), [&entry](const Entry& e) { return e.id == entry.id; })) {
                (*entry.listener)(event);
            }
        }
    }

    bool hasListeners() const { return !m_listeners->list.empty(); }

private:
    struct Entry {
        int id;
        std::shared_ptr<Listener> listener; // shared: it stays alive while it is being told
    };
    struct Listeners {
        std::vector<Entry> list;
        int nextId = 1;
    };
    std::shared_ptr<Listeners> m_listeners;
};

} // namespace fabricor
