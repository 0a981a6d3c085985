#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <optional>

namespace lumetra::testing {

// A file manager of our own on a test's bus: it records what it was asked to show and answers at once.
// Register it at "/org/freedesktop/FileManager1" and take the name "org.freedesktop.FileManager1"; it
// answers only while the test's event loop runs.
class StandInFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.freedesktop.FileManager1\">"
                              "<method name=\"ShowItems\"><arg type=\"as\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"in\"/></method></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("ShowItems"))
            return false;
        shown = message.arguments().value(0).toStringList();
        startupId = message.arguments().value(1).toString();
        connection.send(message.createReply());
        return true;
    }
    std::optional<QStringList> shown;
    QString startupId;
};

} // namespace lumetra::testing
