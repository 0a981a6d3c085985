/*
 * Checks ProviderConnectList, which shows a name label above a status label for each provider row.
 * The tests cover a ready status drawing green and the others grey, rows stacking without overlap
 * and a long status wrapping inside a narrow width. Every label must be a named accessible node,
 * setRows must reuse the same label widgets for matching rows, and rows beyond the new count are
 * removed. sampleRows supplies five rows: the first in the safe colour, the rest in secondary or
 * tertiary text colours.
 */
#include "app/Settings/ProviderConnectList.h"
#include "app/support/RenderHarness.h"
#include "core/Presenters/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>

using namespace lumetra;
namespace RH = lumetra::RenderHarness;

namespace {

// Each row is a name, a status and the status's colour; row 1 has the long hint the wrap test
// relies on.
std::vector<ProviderConnectRow> sampleRows() {
    return {
        {"Codex", "Quota reading received", Palette::safeText},
        {"Claude Code", "Open Claude Code and sign in, then tap Connect Claude.", Palette::textSecondary},
        {"Grok", "Signed in · waiting for limits", Palette::textSecondary},
        {"GitHub Copilot", "Checking…", Palette::textSecondary},
        {"Google Antigravity", "as of 7m ago · CLI", Palette::textTertiary},
    };
}

// Whether some pixel of the logical rectangle is within `tolerance` of `colour` on every channel.
bool hasPixelNear(const QImage& image, const QRectF& logical, QColor colour, int tolerance = 40) {
    // Steps half a logical point, so at scale 2 every device pixel in the rectangle is sampled;
    // the search stops at the first match.
    for (double y = logical.top(); y < logical.bottom(); y += 0.5)
        for (double x = logical.left(); x < logical.right(); x += 0.5) {
            const QColor p = RH::pixel(image, {x, y});
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

} // namespace

// The rectangle a label covers on the stage.
QRect onStage(const QLabel* label, const QWidget* stage) {
    // Maps the label's origin into the stage and keeps its size, giving a rectangle in the
    // rendered image's logical coordinates.
    return QRect(label->mapTo(stage, QPoint(0, 0)), label->size());
}

TEST(ProviderConnectList, RendersEachRowsNameAboveItsStatus) {
    RH::pinFonts();
    // As wide as the popover's screens, with their 14-point margins.
    auto stage = RH::makeStage({460, 200});
    auto* list = new ProviderConnectList(sampleRows(), stage.get());
    list->setGeometry(14, 14, 432, 180);
    // A reference green for the safe colour; the 40-per-channel tolerance lets antialiased text
    // edges match.
    const QColor green = QColor::fromRgbF(0.30f, 0.80f, 0.55f);
    RH::renderAndCheck(
        *stage, QStringLiteral("connections"), QStringLiteral("provider_connect_list"),
        [&](const QImage& image) {
            EXPECT_TRUE(hasPixelNear(image, onStage(list->statusLabel(0), stage.get()), green))
                << "a ready status is green";
            for (int i : {1, 2, 3, 4}) {
                EXPECT_FALSE(hasPixelNear(image, onStage(list->statusLabel(i), stage.get()), green))
                    << "a waiting one is grey: " << i;
            }
            EXPECT_FALSE(hasPixelNear(image, onStage(list->nameLabel(0), stage.get()), green))
                << "names are grey";
        });
    // Each name ends above its own status, and each status above the next row's name, so the five
    // rows stack in order without overlap.
    for (int i = 0; i < 5; ++i) {
        EXPECT_LT(onStage(list->nameLabel(i), stage.get()).bottom(),
                  onStage(list->statusLabel(i), stage.get()).top());
        if (i + 1 < 5) {
            EXPECT_LT(onStage(list->statusLabel(i), stage.get()).bottom(),
                      onStage(list->nameLabel(i + 1), stage.get()).top());
        }
    }
}

TEST(ProviderConnectList, ALongStatusWrapsWithinItsWidth) {
    RH::pinFonts();
    auto stage = RH::makeStage({200, 200});
    auto* list = new ProviderConnectList(sampleRows(), stage.get());
    list->setGeometry(0, 0, 200, 200);
    stage->show();
    // Events are processed so layout and word wrap settle before heights are read.
    QCoreApplication::processEvents();
    const QLabel* hint = list->statusLabel(1);
    // Row 1's hint is long and row 2's status short; more than one and a half times the short
    // label's height means the hint wrapped.
    EXPECT_GT(hint->height(), list->statusLabel(2)->height() * 3 / 2) << "the probe's hint takes two lines";
    // Wrapping must keep the hint within the 200-point stage.
    EXPECT_LE(onStage(hint, stage.get()).right(), 200);
}

TEST(ProviderConnectList, EveryTextIsANamedNodeAndTheTreeStaysAcrossUpdates) {
    auto stage = RH::makeStage({240, 190});
    auto* list = new ProviderConnectList(sampleRows(), stage.get());
    stage->show();
    for (int i = 0; i < 5; ++i) {
        for (QLabel* label : {list->nameLabel(i), list->statusLabel(i)}) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(label);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->role(), QAccessible::StaticText);
            EXPECT_EQ(node->text(QAccessible::Name), label->text());
            EXPECT_FALSE(label->text().isEmpty());
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list->statusLabel(0))->text(QAccessible::Name),
              QStringLiteral("Quota reading received"));

    // A new status for the same providers changes the texts, not the nodes.
    QLabel* before = list->statusLabel(3);
    auto rows = sampleRows();
    rows[3] = {"GitHub Copilot", "Quota reading received", Palette::safeText};
    list->setRows(rows);
    EXPECT_EQ(list->statusLabel(3), before);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(before)->text(QAccessible::Name),
              QStringLiteral("Quota reading received"));

    // Fewer providers drop their rows.
    rows.resize(2);
    list->setRows(rows);
    EXPECT_EQ(list->nameLabel(2), nullptr);
    EXPECT_EQ(list->findChildren<QLabel*>().size(), 4);
}
