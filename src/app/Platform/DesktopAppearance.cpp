#include "app/Platform/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace lumetra {

namespace {

// The portal answers within milliseconds when it runs; a missing one fails at once. The bound only
// matters for a hung portal, which must not hold up the start for long.
constexpr int kPortalTimeoutMs = 500;

std::optional<QVariant> readPortalSetting(const QString& group, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    auto call = [&](const QString& method) -> std::optional<QVariant> {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.freedesktop.portal.Settings"), method);
        message << group << key;
        const QDBusMessage reply = bus.call(message, QDBus::Block, kPortalTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        QVariant value = reply.arguments().constFirst();
        // Read wraps the value in a second variant; ReadOne in one.
        while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        return value;
    };
    if (auto value = call(QStringLiteral("ReadOne")))
        return value;
    return call(QStringLiteral("Read"));
}

std::optional<unsigned> appearanceNumber(const QString& key) {
    const auto value = readPortalSetting(QStringLiteral("org.freedesktop.appearance"), key);
    if (!value || !value->canConvert<uint>())
        return std::nullopt;
    return value->toUInt();
}

} // namespace

DesktopAppearance DesktopAppearance::decide(std::optional<unsigned> colourScheme,
                                            std::optional<unsigned> reducedMotion,
                                            std::optional<bool> animationsEnabled, bool reduceMotionRequested,
                                            const QColor& windowColour) {
    DesktopAppearance appearance;
    appearance.colourScheme = colourScheme;
    if (colourScheme == 1u)
        appearance.darkPanel = true;
    else if (colourScheme == 2u)
        appearance.darkPanel = false;
    else
        appearance.darkPanel = windowColour.lightnessF() < 0.5;
    appearance.reduceMotion = reduceMotionRequested || reducedMotion == 1u || animationsEnabled == false;
    return appearance;
}

DesktopAppearance DesktopAppearance::read() {
    const auto scheme = appearanceNumber(QStringLiteral("color-scheme"));
    const auto reducedMotion = appearanceNumber(QStringLiteral("reduced-motion"));
    std::optional<bool> animations;
    const auto enabled =
        readPortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    if (enabled && enabled->userType() == QMetaType::Bool)
        animations = enabled->toBool();
    const bool requested = qEnvironmentVariable("LUMETRA_REDUCE_MOTION") == QStringLiteral("1");
    return decide(scheme, reducedMotion, animations, requested,
                  QGuiApplication::palette().color(QPalette::Window));
}

} // namespace lumetra
