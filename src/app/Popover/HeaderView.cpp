/*
 * Builds the popover's header row: an optional application mark beside the title, a stretch, then
 * Refresh and Settings glass buttons wired to the given actions. The mark is rendered once from an
 * SVG resource into a double-size image and cached for the process. A small widget that is hidden
 * from accessibility then paints it scaled down into a fixed square.
 */
#include "app/Popover/HeaderView.h"

#include "app/Kit/Accessibility.h"
#include "app/Kit/GlassIconButton.h"
#include "app/Kit/Theme.h"
#include "app/Kit/ThemedLabel.h"
#include "core/Platform/Paths.h"
#include "core/Presenters/HeaderPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace lumetra {

namespace {

// Drawn at twice its size so it stays sharp on high-density screens.
std::optional<QImage> loadMark() {
    const auto path = Paths::resource("lumetra.svg");
    // With no resource path there is no mark, and the header shows the title alone.
    if (!path)
        return std::nullopt;
    QSvgRenderer renderer(QString::fromStdString(path->string()));
    // An unreadable or invalid SVG also gives no mark, rather than a blank square.
    if (!renderer.isValid())
        return std::nullopt;
    const int side = int(Theme::kAppMarkSide * 2);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so it is cleared first; otherwise garbage would
    // show through the mark's transparent areas.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Renders the whole SVG scaled to fill the painter's device, which is the double-size image.
    renderer.render(&painter);
    return image;
}

// The mark stretched into its square with smooth scaling, whatever the screen's density.
class MarkView final : public QWidget {
public:
    // The widget's size is fixed to the mark's side, while the image it holds is twice that.
    MarkView(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image)) {
        const int side = int(Theme::kAppMarkSide);
        setFixedSize(side, side);
        Accessibility::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales the double-size image down into the widget's rectangle; the smooth hint keeps the
        // downscale soft rather than jagged.
        painter.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

} // namespace

const std::optional<QImage>& HeaderView::appMark() {
    // Initialised on the first call only. A failed load is cached as well, so a missing resource
    // is not looked up again.
    static const std::optional<QImage> mark = loadMark();
    return mark;
}

HeaderView::HeaderView(BoundAction<void()> onSettings, BoundAction<void()> onRefresh,
                       std::optional<QImage> mark, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Theme::kHeaderSpacing));

    auto* brand = new QHBoxLayout;
    brand->setSpacing(int(Theme::kHeaderTitleSpacing));
    // Without a mark, the title is the only item in the brand group.
    if (mark)
        brand->addWidget(new MarkView(*mark, this), 0, Qt::AlignVCenter);
    QFont titleFont = Theme::font(Theme::kHeaderTitleSize, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, Theme::kHeaderTitleTracking);
    auto* title =
        themedHeading(QString::fromUtf8(HeaderPresenter::kTitle), titleFont, Theme::textPrimary(), this);
    brand->addWidget(title, 0, Qt::AlignVCenter);
    row->addLayout(brand);
    row->addStretch(1);

    // Refresh is added to the row before Settings, so it sits to Settings' left.
    m_refresh =
        new GlassIconButton(QString::fromUtf8(HeaderPresenter::kRefreshSymbol),
                            QString::fromUtf8(HeaderPresenter::kRefreshHelp), std::move(onRefresh), this);
    m_settings =
        new GlassIconButton(QString::fromUtf8(HeaderPresenter::kSettingsSymbol),
                            QString::fromUtf8(HeaderPresenter::kSettingsHelp), std::move(onSettings), this);
    m_refresh->setAccessibleDescription(QString::fromUtf8(HeaderPresenter::kRefreshDescription));
    m_settings->setAccessibleDescription(QString::fromUtf8(HeaderPresenter::kSettingsDescription));
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
}

} // namespace lumetra
