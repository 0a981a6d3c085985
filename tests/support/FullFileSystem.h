#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace lumetra::testing {

// A small tmpfs mounted at a folder (made when missing) for one test, unmounted afterwards: put what the
// test needs in it, then fill() it to the last byte so that every further write fails with ENOSPC, as on
// a full disk. Mounting needs root; failure() says why it could not be mounted, for GTEST_SKIP.
class FullFileSystem {
public:
    explicit FullFileSystem(std::filesystem::path at, std::size_t bytes = 512 * 1024);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    // Empty once mounted.
    const std::string& failure() const { return m_failure; }
    // Fills what is left with a file of its own; false when the file system would not fill.
    bool fill();
    // Removes that file: there is room again.
    void free();

private:
    std::filesystem::path m_at;
    std::string m_failure;
    bool m_mounted = false;
};

} // namespace lumetra::testing
