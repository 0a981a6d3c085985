// A line of "snapshots.ndjson": the fast decoder, the document decoder and the store's read of a file
// holding it.
#include "FuzzSupport.h"

#include "core/Storage/JournalDecoder.h"
#include "core/Storage/SnapshotStore.h"
#include "core/Utilities/JSONLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    const std::string_view input = fuzz::text(data, size);
    std::string padded(input);
    const std::string_view view = JournalDecoder::pad(padded);
    JournalDecoder decoder;
    std::vector<UsageSnapshot> fast;
    decoder.decodeLines(view, fast);
    (void)decoder.decode(view);
    const auto slow = JSONLines::decodeLines<UsageSnapshot>(input, UsageSnapshot::fromJson);
    for (const auto& snapshot : fast)
        (void)JSONLines::encodeLine(snapshot.toJson());
    (void)slow;
    return 0;
}
