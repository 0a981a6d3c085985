#include "core/Platform/SysfsPowerSource.h"

#include "core/Platform/Files.h"

#include <optional>
#include <string>
#include <system_error>

namespace lumetra {

namespace {

// The first line of a small attribute file, or none when it cannot be read.
std::optional<std::string> attribute(const std::filesystem::path& path) {
    auto result = Files::read(path, 4096);
    if (!result.ok())
        return std::nullopt;
    std::string text = std::move(result.data);
    if (auto end = text.find_first_of("\r\n"); end != std::string::npos)
        text.resize(end);
    return text;
}

bool isAdapter(const std::string& type) {
    // USB-C chargers show up as "USB" (older kernels: "USB_C", "USB_PD", ...).
    return type == "Mains" || type.rfind("USB", 0) == 0;
}

} // namespace

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root) : m_root(std::move(root)) {}

bool SysfsPowerSource::isOnACPower() const {
    std::error_code ec;
    std::filesystem::directory_iterator it(m_root, ec);
    if (ec)
        return true;
    // An offline adapter alone says nothing: desktops list idle USB-C ports as offline supplies. Only a
    // battery that is being drained means the machine runs on it.
    bool discharging = false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const auto& supply = it->path();
        auto type = attribute(supply / "type");
        if (!type)
            continue;
        if (isAdapter(*type)) {
            if (attribute(supply / "online") == "1")
                return true;
        } else if (*type == "Battery" && attribute(supply / "status") == "Discharging") {
            discharging = true;
        }
    }
    return !discharging;
}

} // namespace lumetra
