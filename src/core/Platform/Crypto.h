#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumetra::Crypto {

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view data);
// A random (version 4) UUID in the usual upper-case 36-character form.
std::string randomUUID();
// The same UUID for the same name, in the same form: the first 16 bytes of the name's SHA-256 as a
// version 8 (vendor-defined) UUID.
std::string nameUUID(std::string_view name);
// Whether `text` is a 36-character UUID (either case); `normalised` gets the upper-case form.
bool parseUUID(std::string_view text, std::string* normalised = nullptr);
std::string base64Encode(std::string_view data);
// Standard or URL-safe alphabet, padding optional; none for any other character.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace lumetra::Crypto
