/*
 * Keeps the centre's pending reset reminders in step through asynchronous passes. replace stores
 * the newest list and posts pass; pass fetches the pending requests; reconcile withdraws this
 * scheduler's stale requests; addFrom adds the missing reminders one at a time, with each add's
 * completion continuing at the next index. The fetch answer and every add step check m_next, so a
 * newer list abandons the current one and starts over.
 */
#include "core/App/ResetReminderScheduler.h"

#include <map>

namespace lumetra {

namespace {

constexpr std::string_view kPrefix = "scheduled-";
constexpr std::string_view kSuffix = "-reset";

// A "resetAt" that is not a number never matches.
bool pendingAt(const NotificationRequest& request, double resetAt) {
    const auto found = request.userInfo.find("resetAt");
    return found != request.userInfo.end() && found->is_number() && found->get<double>() == resetAt;
}

} // namespace

ResetReminderScheduler::ResetReminderScheduler(ResetReminderCenter& center, RunLoop& loop)
    : m_center(center), m_loop(loop) {}

ResetReminderScheduler::~ResetReminderScheduler() = default;

std::optional<Seconds> ResetReminderScheduler::reminderDelay(Date deadline, Date now) {
    // A deadline at or before now gives no delay, so no reminder is scheduled for it.
    const double delay = secondsBetween(now, deadline);
    if (!(delay > 0))
        return std::nullopt;
    return Seconds(delay);
}

bool ResetReminderScheduler::ownsIdentifier(const std::string& identifier) {
    return identifier.starts_with(kPrefix) && identifier.ends_with(kSuffix);
}

NotificationRequest ResetReminderScheduler::request(const Reminder& reminder, Seconds delay) {
    NotificationRequest request;
    request.identifier = reminder.id;
    request.title = reminder.title;
    request.body = reminder.body;
    request.userInfo = {{"resetAt", toUnixSeconds(reminder.deadline)}};
    request.timeInterval = delay;
    return request;
}

void ResetReminderScheduler::replace(std::vector<Reminder> reminders) {
    m_next = std::move(reminders);
    if (m_running)
        return; // the running worker takes the list up on its next pass
    m_running = true;
    m_lifeline.handle().post([this] { pass(); });
}

void ResetReminderScheduler::pass() {
    // Reaching pass with no new list ends the work: the scheduler goes idle and drops the per-pass
    // state.
    if (!m_next) {
        m_running = false;
        m_active.clear();
        m_pending.clear();
        return;
    }
    std::vector<Reminder> wanted = std::move(*m_next);
    m_next.reset();
    m_center.pendingNotificationRequests(m_lifeline.handle().guard(
        [this, wanted = std::move(wanted)](std::vector<NotificationRequest> pending) mutable {
            if (m_next) // a newer list arrived while waiting: this one is stale
                return pass();
            reconcile(std::move(wanted), pending);
        }));
}

void ResetReminderScheduler::reconcile(std::vector<Reminder> wanted,
                                       const std::vector<NotificationRequest>& pending) {
    const Date now = m_loop.now();
    m_active.clear();
    std::map<std::string, double> wantedAt;
    for (auto& reminder : wanted) {
        // Past deadlines are skipped, so any pending request for them counts as stale below.
        if (reminder.deadline <= now)
            continue;
        wantedAt[reminder.id] = toUnixSeconds(reminder.deadline); // a later duplicate wins
        m_active.push_back(std::move(reminder));
    }

    std::vector<std::string> stale;
    for (const auto& request : pending) {
        if (!ownsIdentifier(request.identifier))
            continue;
        const auto found = wantedAt.find(request.identifier);
        // A request is withdrawn when its id is no longer wanted or its resetAt differs, e.g. a
        // reset that moved from 1000 to 4600 Unix seconds.
        if (found == wantedAt.end() || !pendingAt(request, found->second))
            stale.push_back(request.identifier);
    }
    if (!stale.empty())
        m_center.removePendingNotificationRequests(stale);

    // The list fetched before the removals is kept, so addFrom skips reminders already pending at
    // the same time and re-adds the ones whose stale request was just withdrawn.
    m_pending = pending;
    addFrom(0);
}

void ResetReminderScheduler::addFrom(std::size_t index) {
    for (; index < m_active.size(); ++index) {
        if (m_next)
            return pass();
        const Reminder& reminder = m_active[index];
        const double resetAt = toUnixSeconds(reminder.deadline);
        const bool scheduled =
            std::any_of(m_pending.begin(), m_pending.end(), [&](const NotificationRequest& r) {
                return r.identifier == reminder.id && pendingAt(r, resetAt);
            });
        if (scheduled)
            continue;
        const auto delay = reminderDelay(reminder.deadline, m_loop.now());
        if (!delay)
            continue;
        // Whether it was added or not, carry on with the next one; a failure is retried by the next list.
        m_center.add(request(reminder, *delay),
                     m_lifeline.handle().guard([this, index](bool) { addFrom(index + 1); }));
        // The loop stops here and resumes at index + 1 only from the add's completion, so at most
        // one add is outstanding.
        return;
    }
    pass();
}

} // namespace lumetra
