#pragma once

#include "Forecasting/PersistedCache.h"

#include <optional>
#include <string_view>

namespace lumetra::PersistedCacheReader {

// Reads "usage-history-cache.json" as this program writes it, in one pass over the text and without a
// parsed document, on a few threads when the text is large: the cache is read at every start, and a
// document of it takes several times its size in memory. Gives none for anything it is not sure of (an
// escaped string, a repeated member, a very long integer, text that is not valid JSON); the document
// decoder then decides. What it does give equals the document decoder's result, down to the order
// the maps were filled in.
std::optional<PersistedCache> read(std::string_view json);

} // namespace lumetra::PersistedCacheReader
