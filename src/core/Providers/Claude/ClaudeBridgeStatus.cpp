/*
 * Builds the text form of a bridge status, writing the error text as an escaped string literal.
 */
#include "core/Providers/Claude/ClaudeBridgeStatus.h"

#include <cstdio>

namespace lumetra {

namespace {

std::string literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buffer[12];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace

std::string ClaudeBridgeStatus::stateDescription() const {
    switch (state) {
    case State::error:
        return "error(" + literal(errorText) + ")";
    case State::notInstalled:
        return "notInstalled";
    case State::installed:
        return "installed";
    case State::wrapping:
        return "wrapping";
    case State::foreign:
        return "foreign";
    }
    // Reached only by a value outside the enum's listed cases.
    return "notInstalled";
}

} // namespace lumetra
