/*
 * A table-driven test of SysfsPowerSource::isOnACPower() over fake power-supply folders in a
 * temporary home. Each case writes the type, online and status files for its supplies, points a
 * source at that root and checks the verdict. Taken together, the cases say that AC is reported
 * unless a battery's status reads Discharging and no adapter's online file reads 1.
 */
#include "core/Platform/SysfsPowerSource.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumetra;
using lumetra::testing::TempHome;
namespace fs = std::filesystem;

namespace {

TEST(SysfsPowerSource, OnBatteryOnlyWhileABatteryDischarges) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // below the power supply folder
        bool onAC;
    };
    // The two false rows with an adapter listed pair a Discharging battery with every adapter
    // offline, and the third lists a Discharging battery with no adapter at all. A missing status
    // or online file never leads to false here.
    const Case cases[] = {
        {"no power supplies (a desktop)", {}, true},
        {"adapter online", {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}, {"BAT0/type", "Battery\n"}}, true},
        {"adapter offline, battery discharging",
         {{"AC/type", "Mains\n"},
          {"AC/online", "0\n"},
          {"BAT0/type", "Battery\n"},
          {"BAT0/status", "Discharging\n"}},
         false},
        {"adapter online, battery discharging under load",
         {{"AC/type", "Mains\n"},
          {"AC/online", "1\n"},
          {"BAT0/type", "Battery\n"},
          {"BAT0/status", "Discharging\n"}},
         true},
        {"adapter offline, battery full",
         {{"AC/type", "Mains\n"},
          {"AC/online", "0\n"},
          {"BAT0/type", "Battery\n"},
          {"BAT0/status", "Full\n"}},
         true},
        // A desktop without a battery whose idle USB-C port is listed as an offline supply.
        {"no battery, USB supply offline", {{"ucsi/type", "USB\n"}, {"ucsi/online", "0\n"}}, true},
        {"no adapter listed, battery discharging",
         {{"BAT0/type", "Battery\n"}, {"BAT0/status", "Discharging\n"}},
         false},
        {"barrel offline, USB-C charger online",
         {{"ACAD/type", "Mains\n"},
          {"ACAD/online", "0\n"},
          {"ucsi-source-psy-USBC000:001/type", "USB\n"},
          {"ucsi-source-psy-USBC000:001/online", "1\n"}},
         true},
        {"every adapter offline, battery discharging",
         {{"ACAD/type", "Mains\n"},
          {"ACAD/online", "0\n"},
          {"usb/type", "USB_PD\n"},
          {"usb/online", "0\n"},
          {"BAT1/type", "Battery\n"},
          {"BAT1/status", "Discharging\n"}},
         false},
        {"a battery alone", {{"BAT0/type", "Battery\n"}, {"BAT0/online", "0\n"}}, true},
        {"adapter without an online file", {{"AC/type", "Mains\n"}}, true},
    };
    for (const auto& c : cases) {
        TempHome home;
        // Each case gets a fresh TempHome, so files written for one case cannot leak into the
        // next.
        fs::path root = home.path() / "power_supply";
        fs::create_directories(root);
        for (const auto& [relative, content] : c.files)
            home.write(fs::path("power_supply") / relative, content);
        EXPECT_EQ(SysfsPowerSource(root).isOnACPower(), c.onAC) << c.name;
    }
    // A root that does not exist is read like a machine with no supplies, so the answer is AC.
    TempHome home;
    EXPECT_TRUE(SysfsPowerSource(home.path() / "missing").isOnACPower());
}

} // namespace
