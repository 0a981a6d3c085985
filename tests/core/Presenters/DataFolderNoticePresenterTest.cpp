#include "core/Presenters/DataFolderNoticePresenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumetra;
using Problem = LocalFileStore::FolderProblem;

namespace {

const std::string kFolder = "/home/ada/.local/share/Lumetra";

// WCAG relative luminance of an opaque sRGB colour.
double luminance(const RgbaColour& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// `top` laid over the opaque `base`.
RgbaColour over(const RgbaColour& top, const RgbaColour& base) {
    return base.blended(top.withAlpha(1), top.alpha).withAlpha(1);
}

double contrast(const RgbaColour& a, const RgbaColour& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(DataFolderNoticePresenter, NamesTheFolderAndTheReasonAndSaysNothingIsKept) {
    EXPECT_EQ(DataFolderNoticePresenter::notice(std::nullopt), std::nullopt)
        << "a usable folder shows nothing";

    struct Case {
        std::string reason;
        std::string text;
    };
    const Case cases[] = {
        {"is a file, not a folder",
         "The data folder /home/ada/.local/share/Lumetra is a file, not a folder. Nothing will be kept: "
         "settings changes and quota readings are not saved."},
        {"is not writable",
         "The data folder /home/ada/.local/share/Lumetra is not writable. Nothing will be kept: settings "
         "changes and quota readings are not saved."},
        {"belongs to another user",
         "The data folder /home/ada/.local/share/Lumetra belongs to another user. Nothing will be kept: "
         "settings changes and quota readings are not saved."},
        {"cannot be made: /home/ada is not writable",
         "The data folder /home/ada/.local/share/Lumetra cannot be made: /home/ada is not writable. Nothing "
         "will be kept: settings changes and quota readings are not saved."},
        {"is on a read-only file system",
         "The data folder /home/ada/.local/share/Lumetra is on a read-only file system. Nothing will be "
         "kept: settings changes and quota readings are not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto notice = DataFolderNoticePresenter::notice(Problem{kFolder, c.reason});
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, c.text);
        EXPECT_EQ(notice->symbol, "exclamationmark.triangle.fill");
    }
}

TEST(DataFolderNoticePresenter, TextAndSymbolReadOnTheWashOverEitherEndOfTheBackground) {
    const auto notice = DataFolderNoticePresenter::notice(Problem{kFolder, "is not writable"});
    ASSERT_TRUE(notice);
    for (const RgbaColour& base : {Palette::backgroundTop, Palette::backgroundBottom}) {
        const RgbaColour wash = over(notice->fill, base);
        EXPECT_GE(contrast(over(notice->textColour, wash), wash), 4.5);
        // The symbol is not text, but it carries the warning: it reads at least as well as large text.
        EXPECT_GE(contrast(over(notice->symbolColour, wash), wash), 3.0);
    }
}

TEST(DataFolderNoticePresenter, StandardErrorHearsOfAProblemOnceAsItAppears) {
    const Problem file{kFolder, "is a file, not a folder"};
    const Problem readOnly{kFolder, "is not writable"};
    const std::string fileLine = DataFolderNoticePresenter::notice(file)->text;
    struct Case {
        const char* name;
        std::optional<Problem> reported;
        std::optional<Problem> now;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"usable throughout", std::nullopt, std::nullopt, std::nullopt},
        {"appears", std::nullopt, file, fileLine},
        {"still stands", file, file, std::nullopt},
        {"changes", readOnly, file, fileLine},
        {"goes", file, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataFolderNoticePresenter::lineToReport(c.reported, c.now), c.line);
    }
}
