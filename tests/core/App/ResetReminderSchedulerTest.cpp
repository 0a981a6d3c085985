/*
 * Tests ResetReminderScheduler, which keeps a notification centre in step with a wanted list of
 * reset reminders. replace() queues a pass for a later run-loop turn. The pass fetches pending
 * requests, removes its own requests that are stale or mismatched, and adds the missing ones one
 * at a time. CountingCenter is a fake centre that records fetches, removals and additions and
 * answers after a chosen delay of virtual time. That lets tests slip newer replace() calls in
 * while a fetch or an addition is outstanding. The cases cover request contents, passes with
 * nothing to do, moved deadlines, collapsing quick replacements, the identifier family the
 * scheduler owns, unreadable reset times and past deadlines.
 */
#include "core/App/ResetReminderScheduler.h"
#include "core/Platform/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumetra;
using Reminder = ResetReminderScheduler::Reminder;

namespace {

const Date kStart = fromUnixSeconds(1'760'000'000);

// A notification centre that counts its calls and answers after a set delay of virtual time.
class CountingCenter final : public ResetReminderCenter {
public:
    explicit CountingCenter(RunLoop& loop) : m_loop(loop) {}

    // The copy taken here means the answer shows pending as it was when asked, even if changes
    // land before delivery after fetchDelay.
    void pendingNotificationRequests(PendingHandler handler) override {
        ++fetches;
        auto snapshot = pending;
        later(fetchDelay, [handler, snapshot] { handler(snapshot); });
    }
    // Removal happens at once and each call is recorded as one batch, so several ids removed
    // together show as one entry.
    void removePendingNotificationRequests(const std::vector<std::string>& identifiers) override {
        removals.push_back(identifiers);
        std::erase_if(pending, [&](const NotificationRequest& r) {
            return std::find(identifiers.begin(), identifiers.end(), r.identifier) != identifiers.end();
        });
    }
    // A request with the same identifier is replaced rather than duplicated; the completion, if
    // there is one, reports success after addDelay.
    void add(NotificationRequest request, AddHandler handler) override {
        added.push_back(request);
        std::erase_if(pending,
                      [&](const NotificationRequest& r) { return r.identifier == request.identifier; });
        pending.push_back(request);
        later(addDelay, [handler] {
            if (handler)
                handler(true);
        });
    }

    std::vector<std::string> pendingIds() const {
        std::vector<std::string> ids;
        for (const auto& r : pending)
            ids.push_back(r.identifier);
        return ids;
    }
    std::vector<std::string> addedIds() const {
        std::vector<std::string> ids;
        for (const auto& r : added)
            ids.push_back(r.identifier);
        return ids;
    }
    // Clears the tallies but keeps pending, so the next pass starts from what the last one left.
    void resetCounts() {
        fetches = 0;
        removals.clear();
        added.clear();
    }

    std::vector<NotificationRequest> pending;
    int fetches = 0;
    std::vector<std::vector<std::string>> removals;
    std::vector<NotificationRequest> added;
    double fetchDelay = 0;
    double addDelay = 0;

private:
    // A zero delay still posts to a later turn instead of running inline, so no handler runs
    // inside the caller.
    void later(double delay, std::function<void()> task) {
        if (delay > 0)
            m_loop.schedule(Seconds(delay), std::move(task));
        else
            m_loop.post(std::move(task));
    }
    RunLoop& m_loop;
};

// Identifiers take the form scheduled-<name>-reset, and the deadline is kStart plus inSeconds.
Reminder reminder(const std::string& name, double inSeconds) {
    return {"scheduled-" + name + "-reset", addSeconds(kStart, inSeconds), name + " title", name + " body"};
}

// A request made elsewhere: resetAt defaults to 1.0, and a non-numeric value can be passed
// instead.
NotificationRequest foreign(const std::string& id, nlohmann::json resetAt = 1.0) {
    NotificationRequest r;
    r.identifier = id;
    r.userInfo = {{"resetAt", resetAt}};
    r.timeInterval = Seconds(100);
    return r;
}

struct Harness {
    // loop is built first and starts at kStart; center and scheduler are given it in their
    // constructors.
    Harness() : loop(kStart), center(loop), scheduler(center, loop) {}
    // By default this runs ten seconds of virtual time, which is longer than any delay used here.
    void run(double seconds = 10) { loop.advance(Seconds(seconds)); }

    ManualRunLoop loop;
    CountingCenter center;
    ResetReminderScheduler scheduler;
};

} // namespace

TEST(ResetReminderScheduler, SchedulesRequestsThatCarryTheirResetTime) {
    Harness h;
    h.scheduler.replace({reminder("codex-fiveHour", 3600), reminder("claude-sevenDay", 86400)});
    EXPECT_TRUE(h.center.added.empty()) << "the work starts on a later turn";
    h.run();
    ASSERT_EQ(h.center.addedIds(), (std::vector<std::string>{"scheduled-codex-fiveHour-reset",
                                                             "scheduled-claude-sevenDay-reset"}));
    const auto& first = h.center.added[0];
    EXPECT_EQ(first.title, "codex-fiveHour title");
    EXPECT_EQ(first.body, "codex-fiveHour body");
    // resetAt is stored as Unix seconds, 1,760,000,000 + 3600, and the trigger interval is that
    // deadline minus kStart.
    EXPECT_EQ(first.userInfo, (nlohmann::json{{"resetAt", 1'760'003'600.0}}));
    EXPECT_EQ(first.timeInterval, Seconds(3600));
    EXPECT_FALSE(h.scheduler.running());
}

TEST(ResetReminderScheduler, AnUnchangedListCostsOneFetch) {
    Harness h;
    const std::vector<Reminder> wanted = {reminder("codex-fiveHour", 3600), reminder("codex-weekly", 86400)};
    h.scheduler.replace(wanted);
    h.run();
    h.center.resetCounts();
    h.scheduler.replace(wanted);
    h.run();
    // The second pass fetches, finds both ids pending with matching resetAt values, and touches
    // nothing.
    EXPECT_EQ(h.center.fetches, 1);
    EXPECT_TRUE(h.center.removals.empty());
    EXPECT_TRUE(h.center.added.empty());
}

TEST(ResetReminderScheduler, AMovedDeadlineIsRescheduled) {
    Harness h;
    // Left by an earlier launch: kept as it is still wanted at the same time.
    h.center.pending.push_back(
        ResetReminderScheduler::request(reminder("codex-weekly", 86400), Seconds(86400)));
    h.scheduler.replace({reminder("codex-fiveHour", 3600), reminder("codex-weekly", 86400)});
    h.run();
    EXPECT_EQ(h.center.addedIds(), std::vector<std::string>{"scheduled-codex-fiveHour-reset"});
    EXPECT_TRUE(h.center.removals.empty());

    h.center.resetCounts();
    // The five-hour deadline moves one second later, so its resetAt no longer matches; it is
    // removed and added again, and codex-weekly stays as it is.
    h.scheduler.replace({reminder("codex-fiveHour", 3601), reminder("codex-weekly", 86400)});
    h.run();
    EXPECT_EQ(h.center.removals, std::vector<std::vector<std::string>>{{"scheduled-codex-fiveHour-reset"}});
    ASSERT_EQ(h.center.addedIds(), std::vector<std::string>{"scheduled-codex-fiveHour-reset"});
    EXPECT_EQ(h.center.added[0].userInfo["resetAt"], 1'760'003'601.0);
}

TEST(ResetReminderScheduler, QuickReplacementsApplyOnlyTheNewest) {
    // All three arrive before the work starts: one pass, one fetch.
    {
        Harness h;
        h.scheduler.replace({reminder("a", 3600)});
        h.scheduler.replace({reminder("b", 3600)});
        h.scheduler.replace({reminder("c", 3600)});
        h.run();
        EXPECT_EQ(h.center.fetches, 1);
        EXPECT_EQ(h.center.addedIds(), std::vector<std::string>{"scheduled-c-reset"});
    }
    // Newer lists arrive while the fetch is outstanding: the fetched answer is thrown away.
    {
        Harness h;
        h.center.fetchDelay = 1;
        h.scheduler.replace({reminder("a", 3600)});
        // This runs the queued pass up to its fetch, whose answer is due 1 s later.
        h.loop.runPending();
        EXPECT_EQ(h.center.fetches, 1);
        h.scheduler.replace({reminder("b", 3600)});
        h.scheduler.replace({reminder("c", 3600)});
        h.run();
        // The late answer for a is ignored, and a second pass fetches again for c alone.
        EXPECT_EQ(h.center.fetches, 2);
        EXPECT_EQ(h.center.addedIds(), std::vector<std::string>{"scheduled-c-reset"});
        EXPECT_FALSE(h.scheduler.running());
    }
    // A newer list arriving between additions stops the old pass before its next addition.
    {
        Harness h;
        h.center.addDelay = 1;
        h.scheduler.replace({reminder("a1", 3600), reminder("a2", 3600)});
        // The pass adds a1 and then waits 1 s for its answer before it would add a2.
        h.loop.runPending();
        ASSERT_EQ(h.center.addedIds(), std::vector<std::string>{"scheduled-a1-reset"});
        h.scheduler.replace({reminder("b", 3600)});
        h.run();
        // a2 is never added; the newer pass withdraws a1, which is no longer wanted, and adds b.
        EXPECT_EQ(h.center.pendingIds(), std::vector<std::string>{"scheduled-b-reset"});
        EXPECT_EQ(h.center.addedIds(), (std::vector<std::string>{"scheduled-a1-reset", "scheduled-b-reset"}));
    }
}

TEST(ResetReminderScheduler, AnEmptyListWithdrawsOnlyItsOwnFamily) {
    Harness h;
    // Only ids that start with scheduled- and end with -reset are withdrawn, whatever lies
    // between, and they go in one removal call.
    h.center.pending = {foreign("scheduled-codex-fiveHour-reset"), foreign("codex-5h-usage-1234"),
                        foreign("scheduled-codex-fiveHour"),
                        foreign("scheduled-inactive-claude-a@b-weekly-reset"), foreign("reset-scheduled-")};
    h.scheduler.replace({});
    h.run();
    EXPECT_EQ(h.center.removals,
              (std::vector<std::vector<std::string>>{
                  {"scheduled-codex-fiveHour-reset", "scheduled-inactive-claude-a@b-weekly-reset"}}));
    EXPECT_EQ(
        h.center.pendingIds(),
        (std::vector<std::string>{"codex-5h-usage-1234", "scheduled-codex-fiveHour", "reset-scheduled-"}));
}

TEST(ResetReminderScheduler, APendingRequestWithoutANumericResetTimeIsReplaced) {
    Harness h;
    const auto wanted = reminder("codex-weekly", 86400);
    // This resetAt is a string, not a number, so it cannot match the wanted deadline.
    h.center.pending = {foreign(wanted.id, "1760086400")};
    h.scheduler.replace({wanted});
    h.run();
    EXPECT_EQ(h.center.removals, std::vector<std::vector<std::string>>{{wanted.id}});
    EXPECT_EQ(h.center.addedIds(), std::vector<std::string>{wanted.id});
}

TEST(ResetReminderScheduler, PastDeadlinesAreNeverScheduled) {
    Harness h;
    h.center.addDelay = 1; // each addition takes a second to answer
    // The second one is 0.5 s ahead when the pass starts and past when its turn comes.
    h.center.pending = {ResetReminderScheduler::request(reminder("old", -10), Seconds(1))};
    h.scheduler.replace({reminder("first", 3600), reminder("soon", 0.5), reminder("old", -10)});
    h.run();
    // first is added at kStart and its answer comes 1 s later, by which point soon, due at 0.5 s,
    // is past; old was past from the start.
    EXPECT_EQ(h.center.addedIds(), std::vector<std::string>{"scheduled-first-reset"});
    // The pending old request is withdrawn because its deadline has gone.
    EXPECT_EQ(h.center.removals, std::vector<std::vector<std::string>>{{"scheduled-old-reset"}});
}

TEST(ResetReminderScheduler, ReminderDelay) {
    // The delay is the deadline minus now, but only when it is strictly positive; a deadline now
    // or earlier gives nullopt.
    EXPECT_EQ(ResetReminderScheduler::reminderDelay(addSeconds(kStart, 90.5), kStart), Seconds(90.5));
    EXPECT_EQ(ResetReminderScheduler::reminderDelay(kStart, kStart), std::nullopt);
    EXPECT_EQ(ResetReminderScheduler::reminderDelay(addSeconds(kStart, -1), kStart), std::nullopt);
}
