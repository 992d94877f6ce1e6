// A launcher model over the loopback netplay provider, for the netplay tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/model_accessors.h"
#include "launcher/netplay/netplay.h"
#include "loopback_provider.h"
#include "test_util.h"

namespace netplaytest {

// Wires a loopback provider into a host config and leaves setting up the model to build(). A test
// can therefore change host, prefs or the provider first, then call build(), drive the model, and
// read what reached the provider through called() and count_calls().
struct NetModel {
    loopback::Provider provider;
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherHostConfig host{};
    LauncherPrefs prefs{};

    explicit NetModel(const char *name = "Player") : provider(name)
    {
        host.title = "Net Game";
        host.platform_name = "SUPER NINTENDO";
        host.max_players = 2;
        host.netplay_enabled = 1;
        // This address points into the object itself, so a NetModel has to stay where it was made.
        host.netplay_provider = &provider.record;
    }
    LauncherModel &build()
    {
        pvs_model_init(model.get(), &prefs, &host, nullptr);
        return *model;
    }
    // A chosen file that PLAY accepts (the host gives no hashes).
    void choose_file()
    {
        model->file_chosen = 1;
        std::snprintf(model->file_path, sizeof model->file_path, "/games/net.sfc");
        std::snprintf(model->file_size_text, sizeof model->file_size_text, "1.0 MB");
    }
    LauncherModel *operator->() { return model.get(); }
    // Matches a whole log entry, arguments included.
    bool called(const std::string &call) const
    {
        return std::find(provider.calls.begin(), provider.calls.end(), call) != provider.calls.end();
    }
    // rfind with position 0 can match only at the start, so this is a starts-with test: an entry
    // that merely contains the prefix further on is not counted.
    int count_calls(const std::string &prefix) const
    {
        return int(std::count_if(provider.calls.begin(), provider.calls.end(),
                                 [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }));
    }
};

// Fields not set here stay zero from the braces, and a name too long for r.name is cut.
inline RoomMember member(int slot, const char *name, int latency, bool self = false)
{
    RoomMember r{};
    r.slot = slot;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.latency_ms = latency;
    r.self = self;
    r.ready = 1;
    return r;
}

} // namespace netplaytest
