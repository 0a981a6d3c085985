#pragma once

#include "core/Models/DroppedReadingWarnings.h"
#include "core/Models/SnapshotList.h"
#include "core/Models/UsageSnapshot.h"

#include <vector>

namespace lumetra::ReadingPlausibility {

// How far from the moment of reading a window's reset may lie, either way: ten years. No quota window
// is longer than a month, so this rejects only values that are no window's reset at all (the epoch, a
// year 2400, a number of hundreds of digits) while leaving wide room for wrong clocks.
inline constexpr double kResetSpanSeconds = 3653.0 * 86400.0;

// Why `reading` is not a plausible reading at `now`, or none when it is: a used or remaining percent
// that is not a finite number, or a reset time more than the span away from `now`.
std::optional<std::string> problem(const UsageSnapshot& reading, Date now);

// Whether a reset time may stand beside a reading taken at `now`.
bool plausibleReset(Date resetAt, Date now);

// The one rule every provider's readings pass before they are kept or shown: percentages are clamped to
// 0 ... 100 (remaining follows used where the used percent had to be clamped), and a reading with a
// problem is dropped with a warning in the log naming the provider and the problem (`warnings` keeps
// those to one a minute per window).
std::vector<UsageSnapshot> admitted(std::vector<UsageSnapshot> readings, Date now,
                                    DroppedReadingWarnings& warnings = DroppedReadingWarnings::shared());
std::optional<UsageSnapshot> admitted(UsageSnapshot reading, Date now,
                                      DroppedReadingWarnings& warnings = DroppedReadingWarnings::shared());

// Readings read back from the journal, as the same rule admits them and in their order: the journal is
// a plain file that the bridge script, another version or a hand edit may also have written. Each is
// judged at the time it was read. Those with a problem are left out without a word, since every
// refresh reads them again. The list itself when every reading stands as it is: nothing is copied then.
SnapshotList admittedStored(const SnapshotList& readings);

} // namespace lumetra::ReadingPlausibility
