// "settings.json" as the settings store decodes it.
#include "FuzzSupport.h"

#include "core/Models/SettingsModels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    if (auto settings = AppSettings::decodeFile(fuzz::text(data, size)))
        (void)settings->encodeFile();
    return 0;
}
