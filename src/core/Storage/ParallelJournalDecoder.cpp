#include "core/Storage/ParallelJournalDecoder.h"

#include "core/Platform/ProcessorCount.h"
#include "core/Storage/JournalDecoder.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <system_error>

namespace lumetra {

namespace {

constexpr size_t kMostThreads = 4;
constexpr std::uint64_t kBytesPerThread = std::uint64_t(4) << 20;
// Runs waiting or being decoded per thread: enough that no thread waits for the reader.
constexpr size_t kRunsPerThread = 2;
// What a run's buffer holds beyond a run's bytes: the start of the line that the run leaves unfinished.
constexpr size_t kUnfinishedLineRoom = size_t(16) << 10;

} // namespace

struct ParallelJournalDecoder::Run {
    std::string text;
    size_t length = 0;
    std::vector<UsageSnapshot> records;
    bool decoded = false;
};

ParallelJournalDecoder::ParallelJournalDecoder(std::vector<UsageSnapshot>& into, size_t threads)
    : m_into(into) {
    m_threads.reserve(threads);
    try {
        for (size_t i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Out of threads: those started do the work, or the caller decodes alone.
    }
}

ParallelJournalDecoder::~ParallelJournalDecoder() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

size_t ParallelJournalDecoder::threadsFor(std::uint64_t bytes) {
    // The reading thread keeps a core of its own.
    const size_t cores = ProcessorCount::available();
    const size_t spare = cores > 1 ? cores - 1 : 0;
    return static_cast<size_t>(std::min<std::uint64_t>({kMostThreads, spare, bytes / kBytesPerThread}));
}

void ParallelJournalDecoder::work() {
    JournalDecoder decoder;
    // Buffers for the reader to read the first runs into, filled here while there is nothing to decode
    // yet: filling fresh memory is much of what reading costs otherwise.
    std::vector<std::unique_ptr<Run>> ready(kRunsPerThread);
    for (auto& run : ready) {
        run = std::make_unique<Run>();
        run->text.resize(kRunBytes + kUnfinishedLineRoom + JournalDecoder::kPadding);
    }
    std::unique_lock lock(m_mutex);
    for (auto& run : ready)
        m_spare.push_back(std::move(run));
    for (;;) {
        m_queued.wait(lock, [&] { return m_stopping || m_taken < m_runs.size(); });
        if (m_stopping)
            return;
        Run* run = m_runs[m_taken++].get();
        lock.unlock();
        // A journal line is rarely shorter than this: the records of a run seldom need to move.
        run->records.reserve(run->length / 256);
        decoder.decodeLines(std::string_view(run->text.data(), run->length), run->records);
        lock.lock();
        run->decoded = true;
        m_decoded.notify_one();
    }
}

void ParallelJournalDecoder::add(std::string& text, size_t length) {
    size_t queued = 0;
    {
        std::lock_guard lock(m_mutex);
        std::unique_ptr<Run> run;
        if (m_spare.empty()) {
            run = std::make_unique<Run>();
        } else {
            run = std::move(m_spare.back());
            m_spare.pop_back();
        }
        run->text.swap(text);
        run->length = length;
        run->decoded = false;
        m_runs.push_back(std::move(run));
        queued = m_runs.size();
    }
    m_queued.notify_one();
    const size_t most = m_threads.size() * kRunsPerThread;
    while (appendOldest(queued > most))
        --queued;
}

void ParallelJournalDecoder::finish() {
    while (appendOldest(true)) {
    }
}

bool ParallelJournalDecoder::appendOldest(bool wait) {
    std::unique_ptr<Run> run;
    {
        std::unique_lock lock(m_mutex);
        if (m_runs.empty())
            return false;
        if (wait)
            m_decoded.wait(lock, [&] { return m_runs.front()->decoded; });
        else if (!m_runs.front()->decoded)
            return false;
        run = std::move(m_runs.front());
        m_runs.pop_front();
        --m_taken;
    }
    m_into.insert(m_into.end(), std::make_move_iterator(run->records.begin()),
                  std::make_move_iterator(run->records.end()));
    run->records.clear();
    std::lock_guard lock(m_mutex);
    m_spare.push_back(std::move(run));
    return true;
}

} // namespace lumetra
