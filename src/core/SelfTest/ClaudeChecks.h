#pragma once

#include "core/SelfTest/LogicCheckFixtures.h"
#include "core/SelfTest/LogicCheckRunner.h"

// The logic checks of the Claude estimator and the Claude account identity.
namespace lumetra::SelfTest::ClaudeChecks {

// The estimates' used-percent clamp.
void clamp(LogicCheckRunner& run);
// The window-reset test against an anchor at 77 %.
void windowReset(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The five-hour estimate's reset time and window start.
void fiveHourEstimate(LogicCheckRunner& run, const LogicCheckFixtures& f);
// Readable model names from model ids.
void displayNames(LogicCheckRunner& run);
// The merge of the status line's model settings with the newest transcript context.
void merge(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The account key of the profile reply.
void accountIdentity(LogicCheckRunner& run, const LogicCheckFixtures& f);

} // namespace lumetra::SelfTest::ClaudeChecks
