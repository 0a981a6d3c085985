#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lumetra {

// What an update framework tells the user-facing side while it checks, downloads and installs. The
// framework calls these on the main thread; replies and acknowledgements go back through the handlers.
class UpdateUserDriver {
public:
    enum class Choice { install, dismiss, skip };
    using Handler = std::function<void()>;
    using ChoiceReply = std::function<void(Choice)>;
    using PermissionReply = std::function<void(bool automaticChecks, bool sendSystemProfile)>;

    virtual ~UpdateUserDriver() = default;

    virtual void permissionRequested(const PermissionReply& reply) = 0;
    virtual void userInitiatedCheckStarted(Handler cancellation) = 0;
    virtual void updateFound(const std::string& displayVersion, ChoiceReply reply) = 0;
    virtual void noUpdateFound(const std::string& error, const Handler& acknowledgement) = 0;
    virtual void updaterError(const std::string& localizedDescription, const Handler& acknowledgement) = 0;
    virtual void downloadStarted(Handler cancellation) = 0;
    virtual void expectedDownloadLength(std::uint64_t length) = 0;
    virtual void downloadDataReceived(std::uint64_t length) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstall(ChoiceReply reply) = 0;
    virtual void installing(const Handler& retry) = 0;
    virtual void installedAndRelaunched(const Handler& acknowledgement) = 0;
    virtual void installationDismissed() = 0;
};

} // namespace lumetra
