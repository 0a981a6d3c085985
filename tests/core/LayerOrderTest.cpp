// The source folders form layers: a folder may include only itself and the folders below it. Reads the
// include lines of the real tree, so an include that points up the order fails the suite, and so does a
// folder the order does not list yet.

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowest first.
const std::vector<std::string> kCoreOrder{"Platform",    "Utilities", "Models",     "Storage", "Accounts",
                                          "Forecasting", "Providers", "Presenters", "App",     "SelfTest"};
// Lowest first; "" stands for the files directly in src/app/, which sit on top.
const std::vector<std::string> kShellOrder{"Platform", "Kit", "Dashboard", "Tray", "Settings", "Popover", ""};

// Where a source file sits. shell tells the app/ tree from the core/ tree, and each tree has its
// own order.
struct Layer {
    bool shell = false;
    std::string folder; // "" for a file directly in src/app/
};

std::string describe(const Layer& layer) {
    if (!layer.shell)
        return "core/" + layer.folder;
    return layer.folder.empty() ? std::string("app/ (top)") : "app/" + layer.folder;
}

// The rank of a layer in its order, none for a folder the order does not know.
std::optional<std::size_t> rank(const Layer& layer) {
    // The order is picked by tree, so a folder name that appears in both, such as Platform, is
    // ranked only against its own tree.
    const auto& order = layer.shell ? kShellOrder : kCoreOrder;
    auto it = std::find(order.begin(), order.end(), layer.folder);
    if (it == order.end())
        return std::nullopt;
    return std::size_t(it - order.begin());
}

// The layer of `relative`, a path below src/ ("core/Models/X.h", "app/main.cpp"); none outside both.
std::optional<Layer> layerOf(const fs::path& relative) {
    // Iterating a path yields its components, so "core/Models/X.h" gives three parts. Exactly two
    // parts means the file sits directly in core/ or app/.
    const std::vector<fs::path> parts(relative.begin(), relative.end());
    if (parts.size() < 2 || (parts[0] != "core" && parts[0] != "app"))
        return std::nullopt;
    // A file directly in src/core/ gets the folder "", which the core's order does not hold.
    return Layer{parts[0] == "app", parts.size() == 2 ? std::string() : parts[1].string()};
}

// One line per offence: "file:line: ..." naming both folders.
std::vector<std::string> layerOffences(const fs::path& sourceRoot) {
    // Matches includes indented or spaced around '#', in quotes or angle brackets, but only
    // targets under core/ or app/. System headers and support/ includes are never checked.
    static const std::regex include(R"(^\s*#\s*include\s*[<"]((core|app)/[^">]+)[">])");
    std::vector<std::string> offences;
    std::vector<fs::path> files;
    for (const char* top : {"core", "app"}) {
        if (!fs::is_directory(sourceRoot / top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / top))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    // Directory iteration order is unspecified. Sorting makes the offence list deterministic,
    // which the second test compares item by item.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const fs::path relative = fs::relative(file, sourceRoot);
        const std::optional<Layer> from = layerOf(relative);
        const std::string where = "src/" + relative.generic_string();
        // A file in an unknown folder is reported once and its includes are not read.
        if (!from || !rank(*from)) {
            offences.push_back(where + ": folder " + (from ? describe(*from) : relative.generic_string()) +
                               " is not in the layer order");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const std::string target = match[1];
            const std::optional<Layer> to = layerOf(fs::path(target));
            const std::string at = where + ":" + std::to_string(number) + ": includes " + target + ": ";
            if (!to || !rank(*to)) {
                offences.push_back(at + "folder " + (to ? describe(*to) : target) +
                                   " is not in the layer order");
            } else if (!from->shell && to->shell) {
                offences.push_back(at + describe(*from) + " may not include the shell (" + describe(*to) +
                                   ")");
            } else if (from->shell == to->shell && *rank(*to) > *rank(*from)) {
                offences.push_back(at + describe(*from) + " may not include " + describe(*to) +
                                   ", which is above it");
            }
        }
    }
    return offences;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\n";
    return out;
}

} // namespace

TEST(LayerOrder, NoIncludePointsUpTheOrder) {
    const fs::path root = fs::path(LUMETRA_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(root / "core")) << root;
    const auto offences = layerOffences(root);
    EXPECT_TRUE(offences.empty()) << offences.size() << " include(s) break the layer order:\n"
                                  << joined(offences);
    // The summary prints only on a clean tree; otherwise the failure message already lists each
    // offence.
    if (offences.empty())
        std::cout << "Layer order kept: core " << kCoreOrder.size() << " folders, shell "
                  << kShellOrder.size() << " layers, no include points up\n";
}

TEST(LayerOrder, NamesEachOffenceWithItsFileLineAndFolders) {
    lumetra::testing::TempHome home;
    const fs::path root = home.path() / "src";
    home.write("src/core/Platform/Low.h", "#pragma once\n#include \"core/Platform/Other.h\"\n");
    home.write("src/core/Models/Record.cpp", "#include \"core/Models/Record.h\"\n\n"
                                             "  #  include \"core/Presenters/Look.h\"\n");
    home.write("src/core/Storage/Store.cpp", "#include \"app/Kit/Theme.h\"\n");
    home.write("src/core/Gadgets/Thing.h", "#pragma once\n");
    // A file directly in core/ gets folder "", which kCoreOrder lacks, so it is reported as
    // "core/".
    home.write("src/core/Stray.h", "#pragma once\n");
    // Card.cpp may include core/SelfTest, the top of the core, because shell-to-core includes are
    // never ranked.
    home.write("src/app/Kit/Card.cpp", "#include \"core/SelfTest/Mode.h\"\n#include \"app/Tray/Icon.h\"\n");
    home.write("src/app/Tray/Icon.cpp", "#include \"app/Kit/Card.h\"\n#include \"app/Wizard/Step.h\"\n");
    // The top layer "" ranks above every shell folder, so main.cpp's includes pass, while
    // Screen.cpp including app/AppDelegate.h points up.
    home.write("src/app/main.cpp", "#include \"app/Popover/Root.h\"\n#include \"app/Settings/Screen.h\"\n");
    home.write("src/app/Settings/Screen.cpp", "#include \"app/AppDelegate.h\"\n");

    const auto offences = layerOffences(root);
    const std::vector<std::string> expected{
        "src/app/Kit/Card.cpp:2: includes app/Tray/Icon.h: app/Kit may not include app/Tray, which is above "
        "it",
        "src/app/Settings/Screen.cpp:1: includes app/AppDelegate.h: app/Settings may not include app/ (top), "
        "which is above it",
        "src/app/Tray/Icon.cpp:2: includes app/Wizard/Step.h: folder app/Wizard is not in the layer order",
        "src/core/Gadgets/Thing.h: folder core/Gadgets is not in the layer order",
        "src/core/Models/Record.cpp:3: includes core/Presenters/Look.h: core/Models may not include "
        "core/Presenters, which is above it",
        "src/core/Storage/Store.cpp:1: includes app/Kit/Theme.h: core/Storage may not include the shell "
        "(app/Kit)",
        "src/core/Stray.h: folder core/ is not in the layer order",
    };
    EXPECT_EQ(offences, expected) << joined(offences);
}
