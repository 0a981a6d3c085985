/*
 * Turns the updater's callbacks into an observable UpdateUIState for the popover. Every callback
 * that changes what is shown goes through setState, which stores the state and notifies observers.
 * Choice replies and cancellation handlers are held until the user chooses or the flow is
 * dismissed. The up-to-date and error states go back to idle on a one-shot run-loop timer, which a
 * new check, a dismissal or destruction cancels.
 */
#include "core/App/PopoverUpdateDriver.h"

namespace lumetra {

PopoverUpdateDriver::PopoverUpdateDriver(RunLoop& loop) : m_loop(loop) {}

PopoverUpdateDriver::~PopoverUpdateDriver() {
    // Cancelling here keeps the timer's callback, which captures this, from running after
    // destruction.
    cancelIdleReset();
}

void PopoverUpdateDriver::chooseInstall() {
    // Does nothing when no choice is waiting; the held reply is not cleared by answering it.
    if (m_pendingChoiceReply)
        m_pendingChoiceReply(Choice::install);
}

void PopoverUpdateDriver::permissionRequested(const PermissionReply& reply) {
    if (reply)
        reply(true, false);
}

void PopoverUpdateDriver::userInitiatedCheckStarted(Handler cancellation) {
    // Cancelling first stops an older up-to-date or error timer from resetting the new checking
    // state to idle.
    cancelIdleReset();
    m_checkCancellation = std::move(cancellation);
    setState(UpdateUIState::checking());
}

void PopoverUpdateDriver::updateFound(const std::string& displayVersion, ChoiceReply reply) {
    m_pendingChoiceReply = std::move(reply);
    setState(UpdateUIState::updateAvailable(displayVersion));
}

void PopoverUpdateDriver::noUpdateFound(const std::string&, const Handler& acknowledgement) {
    m_checkCancellation = nullptr;
    setState(UpdateUIState::upToDate());
    // The state and its timer are set before the acknowledgement runs.
    scheduleIdleReset(kUpToDateShownFor);
    if (acknowledgement)
        acknowledgement();
}

void PopoverUpdateDriver::updaterError(const std::string& localizedDescription,
                                       const Handler& acknowledgement) {
    setState(UpdateUIState::error(localizedDescription));
    scheduleIdleReset(kErrorShownFor);
    if (acknowledgement)
        acknowledgement();
}

void PopoverUpdateDriver::downloadStarted(Handler cancellation) {
    m_downloadCancellation = std::move(cancellation);
    // The counters are cleared so an earlier download's totals don't leak into this one's
    // progress.
    m_receivedLength = 0;
    m_expectedContentLength = 0;
    setState(UpdateUIState::downloading(std::nullopt));
}

void PopoverUpdateDriver::expectedDownloadLength(std::uint64_t length) {
    m_expectedContentLength = length;
}

void PopoverUpdateDriver::downloadDataReceived(std::uint64_t length) {
    m_receivedLength += length;
    std::optional<double> progress;
    // Without an expected length, progress stays absent (indeterminate) rather than dividing by
    // zero. For example, 3 MB received of 12 gives 0.25. The value is not clamped.
    if (m_expectedContentLength != 0)
        progress = double(m_receivedLength) / double(m_expectedContentLength);
    setState(UpdateUIState::downloading(progress));
}

void PopoverUpdateDriver::extractionStarted() {
    setState(UpdateUIState::extracting(std::nullopt));
}

void PopoverUpdateDriver::extractionProgress(double fraction) {
    setState(UpdateUIState::extracting(fraction));
}

void PopoverUpdateDriver::readyToInstall(ChoiceReply reply) {
    m_pendingChoiceReply = std::move(reply);
    setState(UpdateUIState::readyToInstall());
}

void PopoverUpdateDriver::installing(const Handler&) {
    setState(UpdateUIState::installing());
}

void PopoverUpdateDriver::installedAndRelaunched(const Handler& acknowledgement) {
    if (acknowledgement)
        acknowledgement();
}

void PopoverUpdateDriver::installationDismissed() {
    // Every held reply and cancellation is dropped, whatever the state.
    m_pendingChoiceReply = nullptr;
    m_checkCancellation = nullptr;
    m_downloadCancellation = nullptr;
    // Up to date and error leave on their own timers, so the user can still read them.
    if (m_state.kind == UpdateUIState::Kind::error || m_state.kind == UpdateUIState::Kind::upToDate)
        return;
    cancelIdleReset();
    setState(UpdateUIState::idle());
}

void PopoverUpdateDriver::setState(UpdateUIState state) {
    m_state = std::move(state);
    m_observers.notify(m_state);
}

void PopoverUpdateDriver::scheduleIdleReset(Seconds after) {
    cancelIdleReset();
    m_idleResetWork = m_loop.schedule(after, [this] {
        // The handle is cleared before going idle, so a later cancelIdleReset does not cancel work
        // that has already run.
        m_idleResetWork.reset();
        setState(UpdateUIState::idle());
    });
}

void PopoverUpdateDriver::cancelIdleReset() {
    if (m_idleResetWork)
        m_loop.cancel(*m_idleResetWork);
    // The handle is cleared whether or not there was work to cancel.
    m_idleResetWork.reset();
}

} // namespace lumetra
