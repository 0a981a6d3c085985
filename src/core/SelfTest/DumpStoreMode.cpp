#include "SelfTest/DumpStoreMode.h"

#include "SelfTest/ConsoleText.h"
#include "Storage/LocalFileStore.h"
#include "Storage/SnapshotStore.h"

#include <ostream>
#include <string>

namespace lumetra::SelfTest {

namespace {

const char* const kDash = "\u2014";

std::string dateText(const std::optional<Date>& date) {
    return date ? formatISO8601(*date) : kDash;
}

} // namespace

int runDumpStore(std::ostream& out) {
    SnapshotStore store(LocalFileStore::baseDirectory() / "snapshots.ndjson");
    std::vector<UsageSnapshot> snapshots = store.all();
    out << "Store: " << snapshots.size() << " snapshot(s) at " << store.url().string() << "\n";
    SnapshotStore::sortByTimestamp(snapshots);
    for (const auto& s : snapshots) {
        std::string line = "  " + rawString(s.provider) + "/" + rawString(s.windowKind) +
                           " used=" + ConsoleText::wholePercent(s.usedPercent) +
                           " reset=" + dateText(s.resetAt) + " model=" + s.modelDisplayName.value_or(kDash) +
                           " effort=" + s.effortLevel.value_or(kDash) + " src=" + s.source +
                           " ts=" + dateText(s.timestamp) + "\n";
        out << line;
    }
    return 0;
}

} // namespace lumetra::SelfTest
