#pragma once

#include "core/Platform/Files.h"

#include <filesystem>
#include <string_view>

namespace lumetra {

// A regular file mapped read-only. For files read whole at every start: a copy would be memory touched
// page by page first. Only for files replaced by rename, never rewritten in place: the mapping keeps the
// text it was made on, and a file cut short under it would fault on reading.
class MappedFile {
public:
    // `populate`: read the whole file in now, for text about to be read through; otherwise pages come in
    // as they are looked at.
    explicit MappedFile(const std::filesystem::path& path, bool populate = true);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file is missing, empty, not regular or cannot be mapped.
    bool ok() const { return m_data != nullptr; }
    std::string_view text() const { return std::string_view(m_data, m_size); }
    const Files::FileStat& status() const { return m_stat; }
    // Lets the kernel take back the pages read so far: the text stays readable, and the parts read again
    // are brought back from the file. For a mapping kept for the odd later look after one whole read.
    void dropResidentPages() const;

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
    Files::FileStat m_stat;
};

} // namespace lumetra
