#include "core/Presenters/DataFolderNoticePresenter.h"

namespace lumetra::DataFolderNoticePresenter {

std::optional<DataFolderNotice> notice(const std::optional<LocalFileStore::FolderProblem>& problem) {
    if (!problem)
        return std::nullopt;
    DataFolderNotice made;
    made.text = problem->line() + " " + kNothingKept;
    return made;
}

std::optional<std::string> lineToReport(const std::optional<LocalFileStore::FolderProblem>& reported,
                                        const std::optional<LocalFileStore::FolderProblem>& now) {
    if (!now || now == reported)
        return std::nullopt;
    return notice(now)->text;
}

} // namespace lumetra::DataFolderNoticePresenter
