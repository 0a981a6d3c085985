/*
 * Checks SysfsPowerSource against small power supply folders built in a temporary home, one fresh
 * folder per case with a type file and sometimes an online file for each supply. The expected
 * results call for battery power only when a Mains or USB adapter exists and every adapter reads
 * online 0. No supplies, a battery alone, an adapter without an online file and a missing folder
 * all count as AC power.
 */
#include "core/Platform/SysfsPowerSource.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumetra;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

TEST(SysfsPowerSource, OnBatteryOnlyWhenEveryAdapterIsOffline) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // below the power supply folder
        bool onAC;
    };
    const Case cases[] = {
        {"no power supplies (a desktop)", {}, true},
        {"adapter online", {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}, {"BAT0/type", "Battery\n"}}, true},
        {"adapter offline",
         {{"AC/type", "Mains\n"}, {"AC/online", "0\n"}, {"BAT0/type", "Battery\n"}},
         false},
        {"barrel offline, USB-C charger online",
         {{"ACAD/type", "Mains\n"},
          {"ACAD/online", "0\n"},
          {"ucsi-source-psy-USBC000:001/type", "USB\n"},
          {"ucsi-source-psy-USBC000:001/online", "1\n"}},
         true},
        {"every adapter offline",
         {{"ACAD/type", "Mains\n"}, {"ACAD/online", "0\n"}, {"usb/type", "USB_PD\n"}, {"usb/online", "0\n"}},
         false},
        {"a battery alone", {{"BAT0/type", "Battery\n"}, {"BAT0/online", "0\n"}}, true},
        {"adapter without an online file", {{"AC/type", "Mains\n"}}, true},
    };
    for (const auto& c : cases) {
        // A fresh home for each case keeps supplies written by one case out of the next.
        TempHome home;
        fs::path root = home.path() / "power_supply";
        fs::create_directories(root);
        for (const auto& [relative, content] : c.files)
            home.write(fs::path("power_supply") / relative, content);
        EXPECT_EQ(SysfsPowerSource(root).isOnACPower(), c.onAC) << c.name;
    }
    // A power supply folder that does not exist at all must also fall back to AC.
    TempHome home;
    EXPECT_TRUE(SysfsPowerSource(home.path() / "missing").isOnACPower());
}

} // namespace
