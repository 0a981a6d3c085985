#include "support/UnusualFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lumetra::testing {

const char* name(SpecialFile kind) {
    switch (kind) {
    case SpecialFile::fifo:
        return "fifo";
    case SpecialFile::folder:
        return "folder";
    case SpecialFile::symlinkLoop:
        return "symlink loop";
    case SpecialFile::device:
        return "device";
    }
    return "?";
}

void makeSpecialFile(SpecialFile kind, const fs::path& at) {
    std::error_code ec;
    fs::remove_all(at, ec);
    fs::remove(at.string() + ".loop", ec);
    bool made = false;
    switch (kind) {
    case SpecialFile::fifo:
        made = ::mkfifo(at.c_str(), 0600) == 0;
        break;
    case SpecialFile::folder:
        made = fs::create_directory(at, ec);
        break;
    case SpecialFile::symlinkLoop:
        // at -> at.loop -> at
        fs::create_symlink(at.filename().string() + ".loop", at, ec);
        if (!ec)
            fs::create_symlink(at.filename(), at.string() + ".loop", ec);
        made = !ec;
        break;
    case SpecialFile::device:
        // Reads as empty: a reader that takes it for the file sees an empty file.
        fs::create_symlink("/dev/null", at, ec);
        made = !ec;
        break;
    }
    if (!made)
        throw std::runtime_error("could not make a " + std::string(name(kind)) + " at " + at.string());
}

std::string kindAt(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    if (S_ISLNK(st.st_mode))
        return "symlink";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "device";
    return "file";
}

void writeLargeFile(const fs::path& path, const std::string& head, char filler, std::uintmax_t size) {
    fs::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("could not create " + path.string());
    std::string chunk = head;
    std::uintmax_t left = size - 1;
    bool ok = true;
    while (ok && left > 0) {
        chunk.resize(std::min<std::uintmax_t>(left, 1 << 20), filler);
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        left -= chunk.size();
        chunk.clear();
    }
    ok = ok && ::write(fd, "\n", 1) == 1;
    ::close(fd);
    if (!ok)
        throw std::runtime_error("could not write " + path.string());
}

bool finishesWithin(const std::function<void()>& work, const std::vector<fs::path>& fifos,
                    std::chrono::milliseconds limit) {
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    // Until the work ends: opening a write end wakes a reader waiting in open(), and closing it gives that
    // reader the end of the file. A read end, opened once and kept open (a writer without a reader would
    // get SIGPIPE), wakes a writer waiting in open() and, read empty each round, one waiting in write().
    std::vector<int> readEnds;
    for (const auto& fifo : fifos)
        readEnds.push_back(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        for (const auto& fifo : fifos) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        char buffer[65536];
        for (int fd : readEnds)
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
    }
    for (int fd : readEnds)
        if (fd >= 0)
            ::close(fd);
    done.get();
    return false;
}

} // namespace lumetra::testing
