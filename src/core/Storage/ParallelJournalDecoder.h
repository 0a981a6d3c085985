#pragma once

#include "core/Models/UsageSnapshot.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumetra {

// Decodes runs of journal lines on a few threads while the caller reads on. The records are appended to
// `into` in the order the runs were added, exactly as one JournalDecoder::decodeLines per run would.
// Only a few runs are in flight at once, so memory stays bounded however large the journal is.
class ParallelJournalDecoder {
public:
    ParallelJournalDecoder(std::vector<UsageSnapshot>& into, size_t threads);
    // Stops the threads; runs not yet appended are dropped.
    ~ParallelJournalDecoder();
    ParallelJournalDecoder(const ParallelJournalDecoder&) = delete;
    ParallelJournalDecoder& operator=(const ParallelJournalDecoder&) = delete;

    // Threads worth starting for a journal of that many bytes: none below a few megabytes, where starting
    // them costs more than they save.
    static size_t threadsFor(std::uint64_t bytes);
    // How much to read at a time for it.
    static constexpr size_t kRunBytes = size_t(256) << 10;

    // The threads started: none when the system would not start any, and then nothing may be added.
    size_t threads() const { return m_threads.size(); }

    // Takes the first `length` bytes of `text`, which must be followed by at least the decoder's padding,
    // and leaves a spare buffer in its place for the caller to read into.
    void add(std::string& text, size_t length);
    // Waits for every run added and appends the rest of their records.
    void finish();

private:
    struct Run;
    void work();
    // Appends the oldest run's records once it is decoded; waits for it when `wait`. False when it is not
    // decoded yet.
    bool appendOldest(bool wait);

    std::vector<UsageSnapshot>& m_into;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_decoded;
    // Runs in the order added, decoded or not; the first `m_taken` of them are taken by a thread.
    std::deque<std::unique_ptr<Run>> m_runs;
    size_t m_taken = 0;
    // Buffers to hand the reader: appended runs, kept so that their memory is used again rather than
    // filled afresh, and those the threads readied.
    std::vector<std::unique_ptr<Run>> m_spare;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace lumetra
