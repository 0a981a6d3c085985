#pragma once

#include "core/Platform/ManualRunLoop.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Platform/Text.h"

#include "support/FakeTool.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace lumetra::testing {

// One scripted answer of the loopback account endpoint.
struct Answer {
    Answer(int status = 200, std::string body = {}, int delayMs = 0)
        : status(status), body(std::move(body)), delayMs(delayMs) {}

    int status;
    std::string body;
    int delayMs; // real time before answering
};

// A Copilot or Grok provider in virtual time against a loopback server, with its credential under a
// throw-away HOME and fake tools first on PATH. `Traits` names the provider type, its endpoint path,
// its host variable, how to sign in and how to make it. Answers are served in order; the last repeats.
template <typename Traits> class QuotaProviderHarness {
public:
    using ProviderType = typename Traits::ProviderType;

    QuotaProviderHarness() {
        bin = home.path() / "bin";
        std::filesystem::create_directories(bin);
        home.setEnv("PATH", bin.string() + ":/usr/bin:/bin");
        home.setEnv("GH_TOKEN", std::nullopt);
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        server.server().Get(Traits::path, [this](const httplib::Request& req, httplib::Response& res) {
            Answer answer;
            ++received;
            {
                std::lock_guard lock(mutex);
                authorization.push_back(req.get_header_value("Authorization"));
                if (!answers.empty()) {
                    answer = answers.front();
                    if (answers.size() > 1)
                        answers.pop_front();
                }
            }
            if (answer.delayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
            res.status = answer.status;
            if (!answer.body.empty())
                res.set_content(answer.body, "application/json");
            ++requests;
        });
        EXPECT_TRUE(server.start());
        home.setEnv(Traits::hostVariable, server.baseURL());
        std::filesystem::create_directories(home.dataFolder());
        store = std::make_unique<SnapshotStore>(home.dataFolder() / "snapshots.ndjson");
        Traits::prepare(*this);
    }

    ~QuotaProviderHarness() { provider.reset(); }

    void signIn(bool signedIn) { Traits::signIn(*this, signedIn); }

    void answer(std::vector<Answer> list) {
        std::lock_guard lock(mutex);
        answers.assign(list.begin(), list.end());
    }

    ProviderType& make() {
        provider.reset();
        provider = Traits::make(*this);
        return *provider;
    }

    void start() {
        provider->start(
            [this](std::vector<UsageSnapshot> readings) { updates.push_back(std::move(readings)); });
        settle();
    }

    // Waits in real time for the result of a request in flight, if any, and runs it on the loop.
    void settle() {
        if (!provider->isFetching())
            return;
        std::size_t before = updates.size();
        ASSERT_TRUE(loop.runUntil([&] { return updates.size() > before; }, Seconds(10)));
    }

    // Moves virtual time one minute at a time; returns the minutes (from now) at which requests started.
    std::vector<double> attemptsOver(int minutes) {
        Date origin = loop.now();
        std::vector<double> attempts;
        for (int i = 0; i < minutes; ++i) {
            auto before = provider->schedule().lastAttempt;
            loop.advance(Seconds(60));
            auto after = provider->schedule().lastAttempt;
            if (after && after != before) {
                attempts.push_back(std::round(secondsBetween(origin, *after) / 60.0));
                settle();
            }
        }
        return attempts;
    }

    std::vector<UsageSnapshot> journal() { return store->all().copy(); }

    TempHome home;
    std::filesystem::path bin;
    LoopbackServer server;
    std::mutex mutex;
    std::deque<Answer> answers;
    std::vector<std::string> authorization;
    std::atomic<int> received{0}; // requests that arrived
    std::atomic<int> requests{0}; // requests answered
    ManualRunLoop loop;
    std::unique_ptr<SnapshotStore> store;
    typename Traits::Extra extra;
    std::unique_ptr<ProviderType> provider;
    std::vector<std::vector<UsageSnapshot>> updates;
};

} // namespace lumetra::testing
