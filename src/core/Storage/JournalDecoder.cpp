/*
 * Decodes journal lines into UsageSnapshot values with simdjson, falling back to nlohmann plus
 * UsageSnapshot::fromJson when simdjson refuses a text. fromElement gathers an object's members
 * into per-field slots through a bucketed key lookup. Members' typed readers then throw Invalid on
 * a wrong type, so one catch rejects the whole record. Repeated optional texts are reused from the
 * Parser's per-field cache of the last reading. decodeLines splits on line feeds and sends only
 * unusual-looking pieces through JSONLines::forEachLine.
 */
#include "core/Storage/JournalDecoder.h"

#include "core/Platform/Crypto.h"
#include "core/Utilities/JSONFileText.h"
#include "core/Utilities/JSONLines.h"

#include <simdjson.h>

#include <array>
#include <cstring>

namespace lumetra {

// The zero bytes that pad appends must cover what simdjson may read past the end of a text.
static_assert(JournalDecoder::kPadding >= simdjson::SIMDJSON_PADDING);

namespace {

// Enumerator values index kKeys and every slot array, so both lists must stay in the same order;
// fCount sizes them.
enum Field {
    fId,
    fProvider,
    fTimestamp,
    fWindowKind,
    fUsedPercent,
    fRemainingPercent,
    fResetAt,
    fWindowDurationMins,
    fAccountKey,
    fMetadataSource,
    fMetadataAt,
    fLimitId,
    fLimitName,
    fModelId,
    fModelDisplayName,
    fEffortLevel,
    fThinkingEnabled,
    fSpeedMode,
    fPlanType,
    fCodexHasFiveHourLimit,
    fClaudeFiveHourLimitAbsent,
    fRateLimitReachedType,
    fSource,
    fSourceConfidence,
    fCount
};

constexpr std::array<std::string_view, fCount> kKeys = {
    "id",
    "provider",
    "timestamp",
    "windowKind",
    "usedPercent",
    "remainingPercent",
    "resetAt",
    "windowDurationMins",
    "accountKey",
    "metadataSource",
    "metadataAt",
    "limitId",
    "limitName",
    "modelId",
    "modelDisplayName",
    "effortLevel",
    "thinkingEnabled",
    "speedMode",
    "planType",
    "codexHasFiveHourLimit",
    "claudeFiveHourLimitAbsent",
    "rateLimitReachedType",
    "source",
    "sourceConfidence",
};

// Keys told apart by length and first letter before any comparison: this runs for every member.
int fieldIndex(std::string_view key) {
    // A table of 32 lengths by 26 first letters. Each bucket holds up to four field indices, and
    // -1 marks a free slot.
    struct Index {
        std::array<std::array<int8_t, 4>, 32 * 26> slots;
        Index() {
            for (auto& s : slots)
                s.fill(-1);
            // Each key takes the first free slot of its bucket; a bucket has room for four keys.
            for (int i = 0; i < fCount; ++i) {
                auto& s = slots[bucket(kKeys[i])];
                for (auto& slot : s)
                    if (slot < 0) {
                        slot = static_cast<int8_t>(i);
                        break;
                    }
            }
        }
        // For "usedPercent", the length is 11 and 'u' is letter 20, so the bucket is 11*26+20 =
        // 306. Lengths of 32 or more wrap, so a 33-character key shares a row with 1-character
        // keys.
        static size_t bucket(std::string_view k) { return (k.size() % 32) * 26 + (k[0] - 'a') % 26; }
    };
    // Built once, on first use; C++11 makes initialisation of a function-local static thread-safe.
    static const Index index;
    // Guards bucket, because an empty key has no first letter and a non-lowercase one would give
    // an offset outside 0 to 25.
    if (key.empty() || key[0] < 'a' || key[0] > 'z')
        return -1;
    // Slots fill front to back, so the first free slot ends the search.
    for (int8_t i : index.slots[Index::bucket(key)]) {
        if (i < 0)
            return -1;
        if (kKeys[i] == key)
            return i;
    }
    return -1;
}

using Element = simdjson::dom::element;
// Thrown by the Members readers and caught only in fromElement.
struct Invalid {};

} // namespace

// One per decoder, so simdjson's parser reuses its internal buffers from one document to the next.
struct JournalDecoder::Parser {
    simdjson::dom::parser dom;
    // The texts of the reading decoded last, by field: a journal's readings mostly repeat them, and taking
    // one up again skips the shared table.
    std::array<SharedText, fCount> recent;
};

namespace {

// Each reader mirrors the matching member reader of UsageSnapshot::fromJson: absent or null gives
// none, a wrong type rejects the whole record.
struct Members {
    // Each element views the parser's current document and stays valid only until the next parse.
    std::array<std::optional<Element>, fCount> slot;

    // An absent key and an explicit JSON null both give nullptr.
    const Element* present(Field f) const {
        const auto& e = slot[f];
        if (!e || e->is_null())
            return nullptr;
        return &*e;
    }
    std::optional<std::string_view> view(Field f) const {
        const Element* e = present(f);
        if (!e)
            return std::nullopt;
        std::string_view s;
        if (e->get_string().get(s))
            throw Invalid{};
        return s;
    }
    // An equal text returns the cached SharedText, so consecutive readings with the same model id
    // share one value. A different text replaces the cache entry for that field.
    SharedText text(Field f, std::array<SharedText, fCount>& recent) const {
        auto s = view(f);
        if (!s)
            return std::nullopt;
        SharedText& last = recent[f];
        if (!last || *last != *s)
            last = SharedText(*s);
        return last;
    }
    // Integers and floating-point numbers both read as double; any other type throws.
    std::optional<double> number(Field f) const {
        const Element* e = present(f);
        if (!e)
            return std::nullopt;
        if (!e->is_number())
            throw Invalid{};
        double x = 0;
        if (e->get_double().get(x))
            throw Invalid{};
        return x;
    }
    std::optional<bool> flag(Field f) const {
        const Element* e = present(f);
        if (!e)
            return std::nullopt;
        bool b = false;
        if (e->get_bool().get(b))
            throw Invalid{};
        return b;
    }
    // A string goes to JSONLines::parseDate, and a number goes to JSONLines::decodeDate wrapped in
    // an nlohmann value. Any other type, or a value neither accepts, throws.
    std::optional<Date> date(Field f) const {
        const Element* e = present(f);
        if (!e)
            return std::nullopt;
        std::optional<Date> d;
        std::string_view s;
        double x = 0;
        if (!e->get_string().get(s))
            d = JSONLines::parseDate(s);
        else if (e->is_number() && !e->get_double().get(x))
            d = JSONLines::decodeDate(nlohmann::json(x));
        if (!d)
            throw Invalid{};
        return d;
    }
    // Turns an absent value into rejection of the whole record.
    template <typename T> T required(std::optional<T> value) const {
        if (!value)
            throw Invalid{};
        return std::move(*value);
    }
    SharedText required(SharedText value) const {
        if (!value)
            throw Invalid{};
        return value;
    }
    // Enumerations are always required here: absent, null, non-string or unknown raw text all
    // throw.
    template <typename E> E enumeration(Field f) const {
        const Element* e = present(f);
        std::string_view s;
        if (!e || e->get_string().get(s))
            throw Invalid{};
        auto value = fromRaw<E>(s);
        if (!value)
            throw Invalid{};
        return *value;
    }
};

// Returns false for a non-object root, a bad UUID or any Invalid; on false, s may be partly
// filled.
bool fromElement(const Element& root, UsageSnapshot& s, std::array<SharedText, fCount>& recent) {
    simdjson::dom::object object;
    if (root.get_object().get(object))
        return false;
    Members m;
    // In document order, so that a repeated key ends with its last value, as in the nlohmann tree.
    for (auto field : object) {
        // Keys outside kKeys get -1 and are ignored.
        int i = fieldIndex(field.key);
        if (i >= 0)
            m.slot[i] = field.value;
    }
    try {
        // A missing or non-string id throws, while a string that is not a UUID returns false
        // directly.
        if (!Crypto::parseUUID(m.required(m.view(fId)), &s.id))
            return false;
        s.provider = m.enumeration<Provider>(fProvider);
        s.timestamp = m.required(m.date(fTimestamp));
        s.windowKind = m.enumeration<WindowKind>(fWindowKind);
        s.usedPercent = m.required(m.number(fUsedPercent));
        s.remainingPercent = m.required(m.number(fRemainingPercent));
        // From here, fields read without required may be absent or null and stay empty. A present
        // value of the wrong type still rejects the record.
        s.resetAt = m.date(fResetAt);
        s.windowDurationMins = m.number(fWindowDurationMins);
        s.accountKey = m.text(fAccountKey, recent);
        s.metadataSource = m.text(fMetadataSource, recent);
        s.metadataAt = m.date(fMetadataAt);
        s.limitId = m.text(fLimitId, recent);
        s.limitName = m.text(fLimitName, recent);
        s.modelId = m.text(fModelId, recent);
        s.modelDisplayName = m.text(fModelDisplayName, recent);
        s.effortLevel = m.text(fEffortLevel, recent);
        s.thinkingEnabled = m.flag(fThinkingEnabled);
        s.speedMode = m.text(fSpeedMode, recent);
        s.planType = m.text(fPlanType, recent);
        s.codexHasFiveHourLimit = m.flag(fCodexHasFiveHourLimit);
        s.claudeFiveHourLimitAbsent = m.flag(fClaudeFiveHourLimitAbsent);
        s.rateLimitReachedType = m.text(fRateLimitReachedType, recent);
        // source is the only required text field.
        s.source = m.required(m.text(fSource, recent));
        s.sourceConfidence = m.enumeration<SourceConfidence>(fSourceConfidence);
        return true;
    } catch (const Invalid&) {
        return false;
    }
}

std::optional<UsageSnapshot> slowDecode(std::string_view piece) {
    nlohmann::json j = JSONFileText::parse(piece);
    if (j.is_discarded())
        return std::nullopt;
    return UsageSnapshot::fromJson(j);
}

} // namespace

JournalDecoder::JournalDecoder() : m_parser(std::make_unique<Parser>()) {}
JournalDecoder::~JournalDecoder() = default;

// The view is taken after the append, since appending may move the buffer. It covers only the
// original bytes; the zeros after it supply the padding.
std::string_view JournalDecoder::pad(std::string& bytes) {
    size_t size = bytes.size();
    bytes.append(kPadding, '\0');
    return std::string_view(bytes.data(), size);
}

bool JournalDecoder::decode(std::string_view piece, UsageSnapshot& into) {
    Element root;
    // The text is followed by padding (the caller's buffer), so no copy is needed.
    if (m_parser->dom.parse(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), false).get(root)) {
        auto slow = slowDecode(piece); // refused here: let the reference parser decide
        if (!slow)
            return false;
        into = std::move(*slow);
        return true;
    }
    return fromElement(root, into, m_parser->recent);
}

std::optional<UsageSnapshot> JournalDecoder::decode(std::string_view piece) {
    UsageSnapshot snapshot;
    if (!decode(piece, snapshot))
        return std::nullopt;
    return snapshot;
}

void JournalDecoder::decodeLines(std::string_view text, std::vector<UsageSnapshot>& into) {
    // Emplaces first and pops on failure, so a rejected line leaves into as it was.
    auto take = [&](std::string_view line) {
        // Decoded in place: a snapshot is large, and most lines decode.
        if (!decode(line, into.emplace_back()))
            into.pop_back();
    };
    // Most journal lines are plain ASCII between line feeds. Only a piece that holds another line
    // terminator (CR, U+0085, U+2028, U+2029) or may need trimming goes through the line codec's own
    // splitter, which treats a piece between line feeds exactly as it would inside the whole text.
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view piece = text.substr(0, end);
        // Skips past the line feed; with none left, the remaining text is the last piece.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Consecutive line feeds give empty pieces, which are skipped without decoding.
        if (piece.empty())
            continue;
        // A plain end byte is neither space nor tab nor part of a multi-byte UTF-8 sequence.
        auto plainEnd = [](unsigned char c) { return c != ' ' && c != '\t' && c < 0x80; };
        // 0xC2 leads the UTF-8 form of U+0085, and 0xE2 that of U+2028 and U+2029. A piece without
        // those bytes or CR can therefore hold no other terminator. For example, "{...}\r" fails
        // on the CR and goes to forEachLine.
        bool plain = plainEnd(static_cast<unsigned char>(piece.front())) &&
                     plainEnd(static_cast<unsigned char>(piece.back())) &&
                     !std::memchr(piece.data(), '\r', piece.size()) &&
                     !std::memchr(piece.data(), 0xC2, piece.size()) &&
                     !std::memchr(piece.data(), 0xE2, piece.size());
        if (plain)
            take(piece);
        else
            JSONLines::forEachLine(piece, take);
    }
}

} // namespace lumetra
