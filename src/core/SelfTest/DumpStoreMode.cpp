#include "core/SelfTest/DumpStoreMode.h"

#include "core/Platform/LocalFileStore.h"
#include "core/SelfTest/ConsoleInput.h"
#include "core/SelfTest/ConsoleText.h"
#include "core/Storage/SnapshotStore.h"

#include <algorithm>
#include <cmath>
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
    if (auto problem = ConsoleInput::dataFolderProblem()) {
        out << *problem << "\n";
        return 1;
    }
    SnapshotStore store(LocalFileStore::baseDirectory() / "snapshots.ndjson");
    // Each record becomes its printed line at once; only the lines and their times are kept and sorted,
    // which is a fraction of the records themselves.
    struct Line {
        Date timestamp;
        size_t offset;
        size_t length;
    };
    std::vector<Line> lines;
    std::string text;
    const auto outcome = store.forEachBlock([&](const std::vector<UsageSnapshot>& block) {
        for (const auto& s : block) {
            const size_t offset = text.size();
            text += "  " + rawString(s.provider) + "/" + rawString(s.windowKind) +
                    " used=" + ConsoleText::wholePercent(s.usedPercent) + " reset=" + dateText(s.resetAt) +
                    " model=" + s.modelDisplayName.value_or(kDash) +
                    " effort=" + s.effortLevel.value_or(kDash) + " src=" + *s.source +
                    " ts=" + dateText(s.timestamp) + "\n";
            lines.push_back({s.timestamp, offset, text.size() - offset});
        }
    });
    // Without the lock nothing was read: a count of 0 would pass for an empty journal.
    if (auto problem = ConsoleInput::journalProblem(store, outcome)) {
        out << *problem << "\n";
        return 1;
    }
    out << "Store: " << lines.size() << " snapshot(s) at " << store.url().string() << "\n";
    // The time order of snapshots(), the export and the journal's maintenance: stable, file order on ties.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.timestamp < b.timestamp; });
    std::string chunk;
    for (const auto& line : lines) {
        chunk.append(text, line.offset, line.length);
        if (chunk.size() >= (64u << 10)) {
            out.write(chunk.data(), std::streamsize(chunk.size()));
            chunk.clear();
        }
    }
    out.write(chunk.data(), std::streamsize(chunk.size()));
    return 0;
}

} // namespace lumetra::SelfTest
