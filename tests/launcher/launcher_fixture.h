// Shared set-up of the launcher tests: a fake title descriptor, the loaded
// settings reset to their defaults, and a clean state afterwards.
#pragma once

#include <gtest/gtest.h>

#include "host/app/desktop_main.h"
#include "host/app/game_descriptor.h"
#include "host/config/config.h"
#include "launcher/launcher_services.h"

namespace launchertest {

inline GameDescriptor fake_descriptor()
{
    GameDescriptor d{};
    d.display_name = "Fake Game";
    d.region = "USA";
    d.max_players = 2;
    d.rom_sha256 = "";
    d.rom_crc32 = "";
    return d;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config_set_defaults();
        desc_ = fake_descriptor();
        desktop_set_descriptor(&desc_);
        const RomCatalogEntry *cat = nullptr;
        desktop_build_rom_catalog(&desc_, &cat);
    }
    void TearDown() override
    {
        desktop_set_descriptor(nullptr);
        config_set_defaults();
    }
    void use_descriptor()
    {
        desktop_set_descriptor(&desc_);
        const RomCatalogEntry *cat = nullptr;
        desktop_build_rom_catalog(&desc_, &cat);
    }

    GameDescriptor desc_{};
    LauncherPrefs prefs_{};
    LauncherHostConfig host_{};
};

} // namespace launchertest
