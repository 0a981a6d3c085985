#pragma once

#include "core/SelfTest/LogicCheckFixtures.h"
#include "core/SelfTest/LogicCheckRunner.h"

// The logic checks of the notification rules, reset reminders and remembered accounts.
namespace lumetra::SelfTest::AlertChecks {

// Per burn forecast (codex, claude, grok, copilot): the run-out alert text, and no alert once limited.
void runOutAlerts(LogicCheckRunner& run, const LogicCheckFixtures& f);
// Which readings may raise usage warnings, by provider health, confidence and age.
void warningEligibility(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The delay a reset reminder is scheduled with.
void resetReminders(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The reset state of a remembered window ahead of and after its reset.
void rememberedResets(LogicCheckRunner& run, const LogicCheckFixtures& f);
// The reminder identifiers of inactive accounts.
void inactiveIdentifiers(LogicCheckRunner& run);
// A remembered account written by one registry and read by the next, in a fresh temporary folder that is
// removed afterwards.
void registryReload(LogicCheckRunner& run, const LogicCheckFixtures& f);

} // namespace lumetra::SelfTest::AlertChecks
