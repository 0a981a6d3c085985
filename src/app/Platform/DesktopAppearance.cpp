/*
 * Reads how the desktop wants to be drawn from the settings portal over D-Bus and turns it into a
 * DesktopAppearance. readPortal asks for three keys one at a time through readPortalSetting, which
 * tries ReadOne and then Read and strips the variant wrapping from the answer. A value is kept
 * only when asNumber or asBool accepts its type. fromPortal adds the LUMETRA_REDUCE_MOTION switch
 * and the palette's window colour, and decide combines all of them. changed applies one
 * SettingChanged update to settings already held, using the same unwrapping and type checks.
 */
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

// changed compares incoming group names against these exact strings, so an update sent under any
// other spelling is ignored.
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");

// A setting's value without the variants D-Bus wraps it in (Read wraps it twice, ReadOne and
// SettingChanged once).
QVariant unwrapped(QVariant value) {
    // At most four layers are peeled, so a value nested deeper keeps a wrapper and then fails the
    // type checks. Example: Read's reply, a variant holding a variant holding uint 1, comes out as
    // uint 1 after two passes.
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Gives none when the bus is down or both calls fail; readPortal then leaves that setting empty.
std::optional<QVariant> readPortalSetting(const QDBusConnection& bus, const QString& group,
                                          const QString& key) {
    if (!bus.isConnected())
        return std::nullopt;
    auto call = [&](const QString& method) -> std::optional<QVariant> {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("org.freedesktop.portal.Settings"), method);
        message << group << key;
        // Each call blocks up to kPortalTimeoutMs, so one key can cost two timeouts when ReadOne
        // fails and Read is tried after it.
        const QDBusMessage reply = bus.call(message, QDBus::Block, kPortalTimeoutMs);
        // An error reply, such as an unknown method or key, counts as no answer. So does a reply
        // with no arguments.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return unwrapped(reply.arguments().constFirst());
    };
    // Read is tried only when ReadOne gives no usable reply.
    if (auto value = call(QStringLiteral("ReadOne")))
        return value;
    return call(QStringLiteral("Read"));
}

// Portals send these as uint32; a number of another width is taken as long as it is in range.
std::optional<unsigned> asNumber(const QVariant& value) {
    switch (value.userType()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // Values out of range are refused rather than truncated: -1 gives none, not 4294967295.
        if (!ok || number < 0 || number > 0xffffffffLL)
            return std::nullopt;
        return unsigned(number);
    }
    default:
        return std::nullopt;
    }
}

// Only a real boolean counts; a number 1 or the string "true" gives none.
std::optional<bool> asBool(const QVariant& value) {
    if (value.userType() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace

DesktopAppearance::PortalSettings DesktopAppearance::PortalSettings::changed(const QString& group,
                                                                             const QString& key,
                                                                             const QVariant& value) const {
    // Works on a copy, so the caller's settings stay unchanged and can be compared with the
    // result.
    PortalSettings settings = *this;
    const QVariant plain = unwrapped(value);
    if (group == kAppearance && key == QStringLiteral("color-scheme")) {
        // A value of the wrong type leaves the earlier value in place; it does not clear it.
        if (auto number = asNumber(plain))
            settings.colourScheme = number;
    } else if (group == kAppearance && key == QStringLiteral("reduced-motion")) {
        if (auto number = asNumber(plain))
            settings.reducedMotion = number;
    } else if (group == kGnomeInterface && key == QStringLiteral("enable-animations")) {
        if (auto enabled = asBool(plain))
            settings.animationsEnabled = enabled;
    }
    return settings;
}

DesktopAppearance DesktopAppearance::decide(std::optional<unsigned> colourScheme,
                                            std::optional<unsigned> reducedMotion,
                                            std::optional<bool> animationsEnabled, bool reduceMotionRequested,
                                            const QColor& windowColour) {
    DesktopAppearance appearance;
    appearance.colourScheme = colourScheme;
    // An empty optional never equals 1u or 2u, so no scheme falls through to the lightness test,
    // just as 0 does.
    if (colourScheme == 1u)
        appearance.darkPanel = true;
    else if (colourScheme == 2u)
        appearance.darkPanel = false;
    else
        appearance.darkPanel = windowColour.lightnessF() < 0.5;
    // `animationsEnabled == false` holds only when GNOME actually sent false, so an empty optional
    // does not reduce motion.
    appearance.reduceMotion = reduceMotionRequested || reducedMotion == 1u || animationsEnabled == false;
    return appearance;
}

DesktopAppearance::PortalSettings DesktopAppearance::readPortal(const QDBusConnection& bus) {
    PortalSettings settings;
    if (auto value = readPortalSetting(bus, kAppearance, QStringLiteral("color-scheme")))
        settings.colourScheme = asNumber(*value);
    if (auto value = readPortalSetting(bus, kAppearance, QStringLiteral("reduced-motion")))
        settings.reducedMotion = asNumber(*value);
    if (auto value = readPortalSetting(bus, kGnomeInterface, QStringLiteral("enable-animations")))
        settings.animationsEnabled = asBool(*value);
    return settings;
}

DesktopAppearance DesktopAppearance::fromPortal(const PortalSettings& settings) {
    // Only the exact string "1" asks for reduced motion; "true", "yes" or an unset variable do
    // not.
    const bool requested = qEnvironmentVariable("LUMETRA_REDUCE_MOTION") == QStringLiteral("1");
    // The palette is read on every call, so a palette change shows up the next time this runs.
    return decide(settings.colourScheme, settings.reducedMotion, settings.animationsEnabled, requested,
                  QGuiApplication::palette().color(QPalette::Window));
}

DesktopAppearance DesktopAppearance::read() {
    return fromPortal(readPortal(QDBusConnection::sessionBus()));
}

} // namespace lumetra
