#include "Storage/JournalDecoder.h"

#include "Platform/Crypto.h"
#include "Utilities/JSONLines.h"

#include <simdjson.h>

#include <array>

namespace lumetra {

static_assert(JournalDecoder::kPadding >= simdjson::SIMDJSON_PADDING);

struct JournalDecoder::Parser {
    simdjson::dom::parser dom;
};

namespace {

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

int fieldIndex(std::string_view key) {
    for (int i = 0; i < fCount; ++i)
        if (kKeys[i] == key)
            return i;
    return -1;
}

using Element = simdjson::dom::element;
struct Invalid {};

// Each reader mirrors the matching member reader of UsageSnapshot::fromJson: absent or null gives
// none, a wrong type rejects the whole record.
struct Members {
    std::array<std::optional<Element>, fCount> slot;

    const Element* present(Field f) const {
        const auto& e = slot[f];
        if (!e || e->is_null())
            return nullptr;
        return &*e;
    }
    std::optional<std::string> text(Field f) const {
        const Element* e = present(f);
        if (!e)
            return std::nullopt;
        std::string_view s;
        if (e->get_string().get(s))
            throw Invalid{};
        return std::string(s);
    }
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
    template <typename T> T required(std::optional<T> value) const {
        if (!value)
            throw Invalid{};
        return std::move(*value);
    }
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

std::optional<UsageSnapshot> fromElement(const Element& root) {
    simdjson::dom::object object;
    if (root.get_object().get(object))
        return std::nullopt;
    Members m;
    // In document order, so that a repeated key ends with its last value, as in the nlohmann tree.
    for (auto field : object) {
        int i = fieldIndex(field.key);
        if (i >= 0)
            m.slot[i] = field.value;
    }
    try {
        UsageSnapshot s;
        if (!Crypto::parseUUID(m.required(m.text(fId)), &s.id))
            return std::nullopt;
        s.provider = m.enumeration<Provider>(fProvider);
        s.timestamp = m.required(m.date(fTimestamp));
        s.windowKind = m.enumeration<WindowKind>(fWindowKind);
        s.usedPercent = m.required(m.number(fUsedPercent));
        s.remainingPercent = m.required(m.number(fRemainingPercent));
        s.resetAt = m.date(fResetAt);
        s.windowDurationMins = m.number(fWindowDurationMins);
        s.accountKey = m.text(fAccountKey);
        s.metadataSource = m.text(fMetadataSource);
        s.metadataAt = m.date(fMetadataAt);
        s.limitId = m.text(fLimitId);
        s.limitName = m.text(fLimitName);
        s.modelId = m.text(fModelId);
        s.modelDisplayName = m.text(fModelDisplayName);
        s.effortLevel = m.text(fEffortLevel);
        s.thinkingEnabled = m.flag(fThinkingEnabled);
        s.speedMode = m.text(fSpeedMode);
        s.planType = m.text(fPlanType);
        s.codexHasFiveHourLimit = m.flag(fCodexHasFiveHourLimit);
        s.claudeFiveHourLimitAbsent = m.flag(fClaudeFiveHourLimitAbsent);
        s.rateLimitReachedType = m.text(fRateLimitReachedType);
        s.source = m.required(m.text(fSource));
        s.sourceConfidence = m.enumeration<SourceConfidence>(fSourceConfidence);
        return s;
    } catch (const Invalid&) {
        return std::nullopt;
    }
}

std::optional<UsageSnapshot> slowDecode(std::string_view piece) {
    nlohmann::json j = nlohmann::json::parse(piece, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return UsageSnapshot::fromJson(j);
}

} // namespace

JournalDecoder::JournalDecoder() : m_parser(std::make_unique<Parser>()) {}
JournalDecoder::~JournalDecoder() = default;

std::string_view JournalDecoder::pad(std::string& bytes) {
    size_t size = bytes.size();
    bytes.append(kPadding, '\0');
    return std::string_view(bytes.data(), size);
}

std::optional<UsageSnapshot> JournalDecoder::decode(std::string_view piece) {
    Element root;
    // The text is followed by padding (the caller's buffer), so no copy is needed.
    if (m_parser->dom.parse(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), false).get(root))
        return slowDecode(piece); // refused here: let the reference parser decide
    return fromElement(root);
}

void JournalDecoder::decodeLines(std::string_view text, std::vector<UsageSnapshot>& into) {
    JSONLines::forEachLine(text, [&](std::string_view line) {
        if (auto snapshot = decode(line))
            into.push_back(std::move(*snapshot));
    });
}

} // namespace lumetra
