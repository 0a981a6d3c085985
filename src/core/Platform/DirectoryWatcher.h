#pragma once

#include <filesystem>
#include <functional>

namespace lumetra {

// Tells when the entries of one folder change: a file is written, created, renamed, deleted or has its
// attributes changed, or the folder itself is renamed or deleted. Sub-folders are not watched.
class DirectoryWatcher {
public:
    using Handler = std::function<void()>;
    virtual ~DirectoryWatcher() = default;

    // Starts watching `folder`; `onChange` runs on the owner's run loop, once or more after each burst
    // of changes. False when the folder cannot be watched. A running watch is replaced.
    virtual bool start(const std::filesystem::path& folder, Handler onChange) = 0;
    // Ends the watch; no handler runs afterwards, not even one already on its way. Does nothing while
    // stopped.
    virtual void stop() = 0;
};

} // namespace lumetra
