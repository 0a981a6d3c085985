#pragma once

#include "core/App/UpdateUserDriver.h"
#include "core/Models/UpdateUIState.h"
#include "core/Platform/RunLoop.h"
#include "core/Utilities/ObserverList.h"

#include <cstdint>
#include <optional>

namespace lumetra {

// Turns every update event into the one state the popover's footer shows, instead of the framework's own
// windows. Main thread only; the short-lived results (up to date, error) return to idle on a timer.
class PopoverUpdateDriver final : public UpdateUserDriver {
public:
    using ChangeHandler = std::function<void(const UpdateUIState&)>;

    static constexpr Seconds kUpToDateShownFor{3};
    static constexpr Seconds kErrorShownFor{6};

    explicit PopoverUpdateDriver(RunLoop& loop);
    ~PopoverUpdateDriver() override;

    const UpdateUIState& state() const { return m_state; }
    // Called after every change of `state`, until the token is gone.
    [[nodiscard]] ObserverToken addObserver(ChangeHandler handler) {
        return m_observers.add(std::move(handler));
    }
    // The footer's install and restart buttons: answers the pending choice, when there is one.
    void chooseInstall();
    bool hasPendingChoice() const { return bool(m_pendingChoiceReply); }
    std::uint64_t expectedContentLength() const { return m_expectedContentLength; }
    std::uint64_t receivedLength() const { return m_receivedLength; }

    void permissionRequested(const PermissionReply& reply) override;
    void userInitiatedCheckStarted(Handler cancellation) override;
    void updateFound(const std::string& displayVersion, ChoiceReply reply) override;
    void noUpdateFound(const std::string& error, const Handler& acknowledgement) override;
    void updaterError(const std::string& localizedDescription, const Handler& acknowledgement) override;
    void downloadStarted(Handler cancellation) override;
    void expectedDownloadLength(std::uint64_t length) override;
    void downloadDataReceived(std::uint64_t length) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstall(ChoiceReply reply) override;
    void installing(const Handler& retry) override;
    void installedAndRelaunched(const Handler& acknowledgement) override;
    void installationDismissed() override;

private:
    void setState(UpdateUIState state);
    void scheduleIdleReset(Seconds after);
    void cancelIdleReset();

    RunLoop& m_loop;
    UpdateUIState m_state;
    ObserverList<const UpdateUIState&> m_observers;
    ChoiceReply m_pendingChoiceReply;
    // Kept until the installation is dismissed, never called: the framework cancels through its own UI.
    Handler m_checkCancellation;
    Handler m_downloadCancellation;
    std::uint64_t m_expectedContentLength = 0;
    std::uint64_t m_receivedLength = 0;
    std::optional<RunLoop::TimerId> m_idleResetWork;
};

} // namespace lumetra
