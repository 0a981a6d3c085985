#include "SelfTest/DumpStoreMode.h"

#include "SelfTest/ConsoleText.h"
#include "Storage/LocalFileStore.h"
#include "Storage/SnapshotStore.h"

#include <cstdio>
#include <string>

namespace lumetra::SelfTest {

namespace {

const char* const kDash = "\u2014";

std::string dateText(const std::optional<Date>& date) {
    return date ? formatISO8601(*date) : kDash;
}

} // namespace

int runDumpStore() {
    SnapshotStore store(LocalFileStore::baseDirectory() / "snapshots.ndjson");
    std::vector<UsageSnapshot> snapshots = store.all();
    std::printf("Store: %zu snapshot(s) at %s\n", snapshots.size(), store.url().c_str());
    SnapshotStore::sortByTimestamp(snapshots);
    for (const auto& s : snapshots) {
        std::string line = "  " + rawString(s.provider) + "/" + rawString(s.windowKind) +
                           " used=" + ConsoleText::wholePercent(s.usedPercent) +
                           " reset=" + dateText(s.resetAt) + " model=" + s.modelDisplayName.value_or(kDash) +
                           " effort=" + s.effortLevel.value_or(kDash) + " src=" + s.source +
                           " ts=" + dateText(s.timestamp) + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

} // namespace lumetra::SelfTest
