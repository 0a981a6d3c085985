#pragma once

#include "core/SelfTest/LogicCheckFixtures.h"
#include "core/SelfTest/LogicCheckRunner.h"

// The logic checks of the settings default, the minute-bucket token sum, the percent text and the Grok
// and Copilot reply parsers.
namespace lumetra::SelfTest::ReplyChecks {

// New settings leave the activity display, and with it the hooks, off.
void activityDefault(LogicCheckRunner& run);
// Minute buckets count from the given minute on; earlier minutes and other keys do not.
void tokenHistory(LogicCheckRunner& run);
// A negative percent keeps its sign.
void percentText(LogicCheckRunner& run);
// The Grok monthly reply and its zero-limit form; a reply that does not parse is one failing line in
// place of its checks.
void grok(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The Copilot user reply, and the unlimited and no-quota replies that show no gauge.
void copilot(LogicCheckRunner& run, const LogicCheckFixtures& f);

} // namespace lumetra::SelfTest::ReplyChecks
