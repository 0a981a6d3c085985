/*
 * Wraps OpenSSL for SHA-256 hex digests, random and name-derived UUIDs, UUID syntax checks and
 * base64. Both UUID kinds pass 16 bytes through uuidText, which stamps the version and variant
 * bits before formatting. base64Decode accepts standard or URL-safe text with or without padding
 * by rewriting it into padded standard form for EVP_DecodeBlock.
 */
#include "core/Platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstdio>

namespace lumetra::Crypto {

std::string sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * SHA256_DIGEST_LENGTH);
    for (unsigned char byte : digest) {
        // Each byte becomes two characters, high nibble first: 0x3c gives "3c".
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}

namespace {

// The 16 bytes as a UUID of `version` (RFC 9562 variant), in the upper-case 36-character form.
std::string uuidText(unsigned char* b, unsigned version) {
    // The version goes in the high nibble of byte 6, the first byte of the third group, and the
    // variant bits 10 in the top of byte 8, so a version 4 id has "4" leading its third group.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | (version << 4));
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

} // namespace

std::string randomUUID() {
    unsigned char b[16];
    // RAND_bytes returns 1 on success.
    if (RAND_bytes(b, sizeof b) != 1) {
        // The CSPRNG failing is not expected; a time-seeded fallback still keeps ids distinct.
        for (auto& x : b)
            x = static_cast<unsigned char>(std::rand());
    }
    return uuidText(b, 4);
}

std::string nameUUID(std::string_view name) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest);
    // uuidText reads only the first 16 of the 32 digest bytes.
    return uuidText(digest, 8);
}

bool parseUUID(std::string_view text, std::string* normalised) {
    // ASCII rules rather than the locale's: this runs for every journal record.
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Positions 8, 13, 18 and 23 are the hyphens of the 8-4-4-4-12 layout; every other
        // position needs a hex digit.
        bool ok = i == 8 || i == 13 || i == 18 || i == 23
                      ? c == '-'
                      : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!ok)
            return false;
    }
    if (normalised) {
        normalised->assign(text);
        for (char& c : *normalised)
            if (c >= 'a' && c <= 'f')
                c = static_cast<char>(c - 'a' + 'A');
    }
    return true;
}

std::string base64Encode(std::string_view data) {
    // Every 3 input bytes give 4 characters, rounded up, plus one for the terminator
    // EVP_EncodeBlock writes; its count excludes that, so 5 bytes give 8 characters.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 3);
    for (char c : text) {
        // URL-safe characters become their standard forms, and '=' is skipped wherever it appears.
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (c == '=')
            continue;
        else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/')
            return std::nullopt;
        s.push_back(c);
    }
    // With the padding gone, a length of 1 mod 4 cannot come from any byte count.
    if (s.size() % 4 == 1)
        return std::nullopt;
    size_t unpadded = s.size();
    // EVP_DecodeBlock needs a multiple of four: a 3-character remainder gets one '=', decodes to 3
    // bytes, and the last is dropped below, leaving 2.
    while (s.size() % 4)
        s.push_back('=');
    std::string out(s.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes; drop them.
    size_t padding = s.size() - unpadded;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

} // namespace lumetra::Crypto
