#pragma once

#include "core/Platform/DirectoryWatcher.h"
#include "core/Platform/RunLoop.h"

#include <atomic>
#include <memory>
#include <thread>

namespace lumetra {

// A folder watch over inotify. A thread of its own sleeps in poll() until the kernel reports changes
// (no timeouts, so an idle folder costs no CPU), then posts one delivery to the run loop for each batch
// it reads. The thread is joined by stop() and by the destructor.
class InotifyDirectoryWatcher final : public DirectoryWatcher {
public:
    explicit InotifyDirectoryWatcher(RunLoop& loop);
    ~InotifyDirectoryWatcher() override;
    InotifyDirectoryWatcher(const InotifyDirectoryWatcher&) = delete;
    InotifyDirectoryWatcher& operator=(const InotifyDirectoryWatcher&) = delete;

    bool start(const std::filesystem::path& folder, Handler onChange) override;
    void stop() override;

private:
    struct Delivery;
    void readLoop(std::shared_ptr<Delivery> delivery);

    RunLoop& m_loop;
    int m_inotify = -1;
    int m_wake = -1;
    std::shared_ptr<Delivery> m_delivery;
    std::thread m_thread;
};

} // namespace lumetra
