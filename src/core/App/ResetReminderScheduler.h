#pragma once

#include "core/Platform/Lifeline.h"
#include "core/Platform/ResetReminderCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Keeps the centre's pending reset reminders in step with the wanted list, by difference: only its own
// requests that are unwanted or moved are withdrawn, and only wanted ones not already pending with the
// same reset time are added, so an unchanged list costs one fetch. Lists arriving while a pass runs are
// coalesced and only the newest is applied. Main loop only.
class ResetReminderScheduler final {
public:
    struct Reminder {
        std::string id;
        Date deadline;
        std::string title;
        std::string body;

        bool operator==(const Reminder&) const = default;
    };

    ResetReminderScheduler(ResetReminderCenter& center, RunLoop& loop);
    ~ResetReminderScheduler();
    ResetReminderScheduler(const ResetReminderScheduler&) = delete;
    ResetReminderScheduler& operator=(const ResetReminderScheduler&) = delete;

    // Wants exactly these reminders from now on; an empty list withdraws all of them. The work starts on
    // a later turn of the loop.
    void replace(std::vector<Reminder> reminders);
    // A reconciliation is running or about to.
    bool running() const { return m_running; }

    // The delay of a reminder scheduled now: none unless the deadline lies ahead.
    static std::optional<Seconds> reminderDelay(Date deadline, Date now);
    // "scheduled-…-reset": the identifiers that belong to this scheduler.
    static bool ownsIdentifier(const std::string& identifier);
    // The request for `reminder`, due after `delay`; the deadline travels as "resetAt".
    static NotificationRequest request(const Reminder& reminder, Seconds delay);

private:
    void pass();
    void reconcile(std::vector<Reminder> wanted, const std::vector<NotificationRequest>& pending);
    void addFrom(std::size_t index);

    ResetReminderCenter& m_center;
    RunLoop& m_loop;
    std::optional<std::vector<Reminder>> m_next;
    bool m_running = false;
    // The pass in progress: the wanted reminders still ahead and what was pending at its start.
    std::vector<Reminder> m_active;
    std::vector<NotificationRequest> m_pending;
    // Answers and posted passes do nothing once the scheduler is gone.
    Lifeline m_lifeline{m_loop};
};

} // namespace lumetra
