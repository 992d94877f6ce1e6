// A launcher model built from a host configuration and preferences the test
// fills, for the accessor tests.
#pragma once

#include <memory>

#include "launcher/launcher_model.h"
#include "launcher/model_accessors.h"

namespace launchertest {

struct AccessorModel {
    std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    LauncherHostConfig host{};
    LauncherPrefs prefs{};
    LauncherModel &build()
    {
        pvs_model_init(model.get(), &prefs, &host, nullptr);
        return *model;
    }
    LauncherModel *operator->() { return model.get(); }
    LauncherModel &operator*() { return *model; }
};

} // namespace launchertest
