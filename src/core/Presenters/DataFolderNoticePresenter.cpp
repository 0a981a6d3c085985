#include "core/Presenters/DataFolderNoticePresenter.h"

#include <algorithm>
#include <string_view>

namespace fs = std::filesystem;

namespace lumetra::DataFolderNoticePresenter {

namespace {

// What each file of the data folder keeps, most important first: what the user loses while it cannot be
// written. A file names either the things that are not saved or a sentence of its own.
struct Keeps {
    std::string_view file;
    int rank;
    std::string_view notSaved; // "<this> is not saved" or, plural, "<these> are not saved"
    bool plural;
    std::string_view sentence;
};

constexpr std::string_view kReadingsHeld =
    "Quota readings are held in memory and written once the journal takes writes again.";
constexpr std::string_view kHistoryReadAgain =
    "The token history is read again from the transcripts at each start.";

constexpr Keeps kFiles[] = {
    {"snapshots.ndjson", 0, {}, false, kReadingsHeld},
    {"snapshots.ndjson.lock", 0, {}, false, kReadingsHeld},
    {"settings.json", 1, "settings changes", true, {}},
    {"accounts.json", 2, "remembered accounts", true, {}},
    {"forecast-ledger.json", 3, "forecast records", true, {}},
    {"forecast-calibration.json", 4, "forecast corrections", true, {}},
    {"forecast-accuracy.json", 4, "forecast corrections", true, {}},
    {"claude-anchor.json", 5, "the anchor of Claude's estimates", false, {}},
    {"claude-effort-rates.json", 5, "Claude's effort rates", true, {}},
    {"copilot-quota-state.json", 6, "Copilot's last quota check", false, {}},
    {"user-defaults.json", 7, "the record of usage pings sent", false, {}},
    {"usage-history-cache.json", 9, {}, false, kHistoryReadAgain},
    {"usage-history-cache.bin", 9, {}, false, kHistoryReadAgain},
};
// A file not in the table: after every named one that is not saved, before the history.
constexpr int kOtherRank = 8;
// Written only when the user asks for it, who is told there whether it worked.
constexpr std::string_view kExport = "lumetra-export.csv";
// Names listed after the first failure before the rest is only counted.
constexpr std::size_t kNamesListed = 3;

Keeps keepsOf(const fs::path& file, std::string& otherName) {
    const std::string name = file.filename().string();
    for (const Keeps& keeps : kFiles)
        if (keeps.file == name)
            return keeps;
    otherName = "changes to " + name;
    return {{}, kOtherRank, otherName, true, {}};
}

int rankOf(const WriteOutcomes::Failure& failure) {
    std::string ignored;
    return keepsOf(failure.file, ignored).rank;
}

bool isExport(const WriteOutcomes::Failure& failure) {
    return failure.file.filename() == kExport;
}

bool samePath(const fs::path& a, const fs::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// "<file> belongs to another user." or, when its folder stopped the write, "<file> could not be
// written: <folder> is not writable."
std::string reasonSentence(const WriteOutcomes::Failure& failure) {
    if (failure.subject.empty() || samePath(failure.subject, failure.file))
        return failure.file.string() + " " + failure.reason + ".";
    return failure.file.string() + " could not be written: " + failure.subject.string() + " " +
           failure.reason + ".";
}

// What `failures` (in rank order) do not keep: sentences of their own, and the things not saved
// gathered into one sentence where they fall in the order.
std::string consequences(const std::vector<WriteOutcomes::Failure>& failures) {
    std::vector<std::string> sentences;
    std::vector<std::string> notSaved;
    bool plural = false;
    const auto closeNotSaved = [&] {
        if (notSaved.empty())
            return;
        plural = plural || notSaved.size() > 1;
        sentences.push_back(capitalised(joined(notSaved)) + (plural ? " are" : " is") + " not saved.");
        notSaved.clear();
        plural = false;
    };
    for (const auto& failure : failures) {
        std::string otherName;
        const Keeps keeps = keepsOf(failure.file, otherName);
        if (!keeps.sentence.empty()) {
            closeNotSaved();
            if (std::find(sentences.begin(), sentences.end(), keeps.sentence) == sentences.end())
                sentences.emplace_back(keeps.sentence);
        } else if (std::find(notSaved.begin(), notSaved.end(), keeps.notSaved) == notSaved.end()) {
            notSaved.emplace_back(keeps.notSaved);
            plural = plural || keeps.plural;
        }
    }
    closeNotSaved();
    std::string text;
    for (const auto& sentence : sentences)
        text += (text.empty() ? "" : " ") + sentence;
    return text;
}

bool journalFailing(const std::vector<WriteOutcomes::Failure>& failures) {
    return std::any_of(failures.begin(), failures.end(),
                       [](const auto& failure) { return rankOf(failure) == 0; });
}

// The folder's sentences, when it has a problem.
std::optional<std::string> folderText(const DataFolderHealth& health) {
    if (!health.folder)
        return std::nullopt;
    const bool readingsKept = health.folder->journalTakesAppends && !journalFailing(health.failures);
    return health.folder->line() + " " + (readingsKept ? kOnlyReadingsKept : kNothingKept);
}

// The failures the notice names, most important first: not the export, nor those the folder's own
// problem explains.
std::vector<WriteOutcomes::Failure> named(const DataFolderHealth& health) {
    std::vector<WriteOutcomes::Failure> kept;
    for (const auto& failure : health.failures) {
        if (isExport(failure) || (health.folder && samePath(failure.subject, health.folder->folder)))
            continue;
        kept.push_back(failure);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return rankOf(a) < rankOf(b); });
    return kept;
}

} // namespace

std::optional<DataFolderNotice> notice(const std::optional<LocalFileStore::FolderProblem>& problem,
                                       const std::vector<WriteOutcomes::Failure>& failures) {
    return notice(DataFolderHealth{problem, failures});
}

std::optional<DataFolderNotice> notice(const DataFolderHealth& health) {
    std::vector<std::string> sentences;
    if (auto folder = folderText(health))
        sentences.push_back(std::move(*folder));
    const auto failures = named(health);
    if (!failures.empty()) {
        sentences.push_back(reasonSentence(failures.front()));
        if (failures.size() > 1) {
            std::vector<std::string> names;
            for (std::size_t i = 1; i < failures.size() && names.size() < kNamesListed; ++i)
                names.push_back(failures[i].file.filename().string());
            const std::size_t more = failures.size() - 1 - names.size();
            if (more > 0)
                names.push_back(std::to_string(more) + (more == 1 ? " more file" : " more files"));
            sentences.push_back("Also not written: " + joined(names) + ".");
        }
        // A folder problem has said what is not kept.
        if (!health.folder)
            sentences.push_back(consequences(failures));
    }
    if (sentences.empty())
        return std::nullopt;
    DataFolderNotice made;
    for (const auto& sentence : sentences)
        made.text += (made.text.empty() ? "" : " ") + sentence;
    return made;
}

std::string failureLine(const WriteOutcomes::Failure& failure) {
    const std::string what = isExport(failure) ? std::string() : consequences({failure});
    return reasonSentence(failure) + (what.empty() ? "" : " " + what);
}

std::vector<std::string> linesToReport(const DataFolderHealth& reported, const DataFolderHealth& now) {
    std::vector<std::string> lines;
    if (auto folder = folderText(now); folder && folder != folderText(reported))
        lines.push_back(std::move(*folder));
    const auto before = named(reported);
    for (const auto& failure : named(now)) {
        // Told again only when the words would differ, not for another error number behind them.
        const bool told = std::any_of(before.begin(), before.end(), [&](const auto& earlier) {
            return earlier.file == failure.file && earlier.subject == failure.subject &&
                   earlier.reason == failure.reason;
        });
        if (!told)
            lines.push_back(failureLine(failure));
    }
    return lines;
}

} // namespace lumetra::DataFolderNoticePresenter
