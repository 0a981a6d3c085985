#include "core/Utilities/JSONFileText.h"

namespace lumetra::JSONFileText {

std::string dump(const nlohmann::json& json, int indent) {
    // Text that is not UTF-8 is written with replacement characters rather than failing the write.
    const std::string text = json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    // Outside strings JSON text never holds a "/", so escaping every one only touches strings.
    std::string escaped;
    escaped.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '/')
            escaped += "\\/";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace lumetra::JSONFileText
