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

bool nestedTooDeep(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            // Unbalanced closers are the parser's to reject; they must not buy depth for later openers.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

nlohmann::json parse(std::string_view text, bool* tooDeep) {
    const bool deep = nestedTooDeep(text);
    if (tooDeep)
        *tooDeep = deep;
    if (deep)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

} // namespace lumetra::JSONFileText
