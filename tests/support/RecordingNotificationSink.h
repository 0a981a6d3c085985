/*
 * A notification sink for tests that stores each title and body it is given, stamped with the
 * injected clock's time. It answers authorization requests at once with `authorised` and counts
 * them, so tests can set whether permission is granted and check how often it was asked.
 */
#pragma once

#include "core/Platform/Clock.h"
#include "core/Platform/NotificationSink.h"

#include <string>
#include <vector>

namespace lumetra::testing {

// A notification server that only remembers what it was shown, and when.
class RecordingNotificationSink final : public NotificationSink {
public:
    struct Shown {
        std::string title;
        std::string body;
        Date at;
    };

    // Only a reference is kept, so the clock must outlive the sink.
    explicit RecordingNotificationSink(const Clock& clock) : m_clock(clock) {}

    void deliver(const std::string& title, const std::string& body) override {
        shown.push_back({title, body, m_clock.now()});
    }
    // The handler runs synchronously, inside this call, with whatever `authorised` holds at that
    // moment.
    void requestAuthorization(std::function<void(bool)> handler) override {
        ++authorisationRequests;
        handler(authorised);
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            out.push_back(s.title);
        return out;
    }

    std::vector<Shown> shown;
    int authorisationRequests = 0;
    bool authorised = true;

private:
    const Clock& m_clock;
};

} // namespace lumetra::testing
