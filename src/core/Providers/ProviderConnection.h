#pragma once

#include <string>

namespace lumetra {

// The connection probe's answer for one provider, shown in the connection list.
struct ProviderConnection {
    bool connected = false;
    std::string hint;

    bool operator==(const ProviderConnection&) const = default;
};

} // namespace lumetra
