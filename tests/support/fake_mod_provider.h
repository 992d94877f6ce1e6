// A mod provider for launcher tests: every operation records its call and
// answers a canned result with a canned error text; any slot can be left
// empty.
#pragma once

#include <string>
#include <vector>

#include "mods/mod_runtime.h"

namespace testutil {

// The table holds plain function pointers, so each operation is a lambda without captures that
// finds its object again through the context pointer. The object therefore has to outlive every
// user of table(). The call list has no lock, so calls have to come from one thread at a time.
class FakeModProvider {
public:
    // All slots filled when `filled`, else every slot empty.
    explicit FakeModProvider(bool filled = true)
    {
        // Set even when no slot is filled, so that a slot a test puts in later through slots()
        // still receives this object as its context.
        table_.context = this;
        if (filled)
            fill();
    }
    // A copied table would still carry the source object's address as context, and calls made
    // through the copy would be recorded in the source.
    FakeModProvider(const FakeModProvider &) = delete;
    FakeModProvider &operator=(const FakeModProvider &) = delete;

    const ModProviderTable *table() const { return &table_; }
    // Lets a test empty or replace single slots after construction: with install set to nullptr,
    // the other operations go on recording.
    ModProviderTable &slots() { return table_; }
    // Names in the order of the calls, repeats included; the arguments are not kept.
    const std::vector<std::string> &calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    // What every operation returns, and the error text slot 13 reports.
    void answer(int result, const std::string &error = "")
    {
        // Both values hold for all later calls until the next answer(). Leaving out the error
        // clears the text set before.
        result_ = result;
        error_ = error;
    }

private:
    // The cast is unchecked: ctx has to be the context pointer stored in the table.
    static FakeModProvider &self(void *ctx) { return *static_cast<FakeModProvider *>(ctx); }
    static int record(void *ctx, const char *name)
    {
        FakeModProvider &f = self(ctx);
        // Recorded whatever the result, so calls that answer a failure are listed too. One result
        // serves all operations: after answer(0), package_count reports 0 packages and install
        // returns 0 as well.
        f.calls_.push_back(name);
        return f.result_;
    }

    void fill()
    {
        ModProviderTable &t = table_;
        // The text given to record is what calls() shows, so it has to stay the same as the name
        // of the slot it is assigned to.
        t.package_count = [](void *c) { return record(c, "package_count"); };
        // The info structure is never written, here or in the other slots that take one: even with
        // a result of 1 the caller finds in it what it put there itself.
        t.package_get = [](void *c, int32_t, ModPackageInfo *) { return record(c, "package_get"); };
        t.option_get = [](void *c, const char *, int32_t, ModOptionInfo *) { return record(c, "option_get"); };
        t.choice_get = [](void *c, const char *, const char *, int32_t, ModChoiceInfo *) {
            return record(c, "choice_get");
        };
        t.version_count = [](void *c, const char *) { return record(c, "version_count"); };
        t.version_get = [](void *c, const char *, int32_t, ModVersionInfo *) { return record(c, "version_get"); };
        t.install = [](void *c, const char *) { return record(c, "install"); };
        t.remove = [](void *c, const char *, const char *) { return record(c, "remove"); };
        t.enable = [](void *c, const char *, int32_t) { return record(c, "enable"); };
        t.select = [](void *c, const char *, const char *) { return record(c, "select"); };
        t.set_option = [](void *c, const char *, const char *, const char *) { return record(c, "set_option"); };
        t.commit = [](void *c, const char *) { return record(c, "commit"); };
        // The pointer leads into error_, so the next answer() or the end of the object can
        // invalidate it. Asking for the error is itself a recorded call.
        t.error = [](void *c) -> const char * {
            record(c, "error");
            return self(c).error_.c_str();
        };
        t.feature_count = [](void *c) { return record(c, "feature_count"); };
        t.feature_get = [](void *c, int32_t, ModFeatureInfo *) { return record(c, "feature_get"); };
        t.feature_option_get = [](void *c, const char *, const char *, int32_t, ModOptionInfo *) {
            return record(c, "feature_option_get");
        };
        t.feature_choice_get = [](void *c, const char *, const char *, const char *, int32_t, ModChoiceInfo *) {
            return record(c, "feature_choice_get");
        };
        t.feature_enable = [](void *c, const char *, const char *, int32_t) { return record(c, "feature_enable"); };
        t.feature_set_option = [](void *c, const char *, const char *, const char *, const char *) {
            return record(c, "feature_set_option");
        };
        t.diagnostic_count = [](void *c, const char *, const char *) { return record(c, "diagnostic_count"); };
        t.diagnostic_get = [](void *c, const char *, const char *, int32_t, ModDiagnosticInfo *) {
            return record(c, "diagnostic_get");
        };
        // These two are data and not operations, so reading them leaves no trace in calls().
        t.package_extension = ".snesmod";
        t.package_description = "Orvane mod package (.snesmod)";
        t.prepare_match = [](void *c, const char *) { return record(c, "prepare_match"); };
        t.feature_resource_count = [](void *c, const char *, const char *) {
            return record(c, "feature_resource_count");
        };
        t.feature_resource_get = [](void *c, const char *, const char *, int32_t, ModResourceInfo *) {
            return record(c, "feature_resource_get");
        };
        t.feature_resource_set_path = [](void *c, const char *, const char *, const char *, const char *) {
            return record(c, "feature_resource_set_path");
        };
        t.load_failure_count = [](void *c) { return record(c, "load_failure_count"); };
        t.load_failure_get = [](void *c, int32_t, ModDiagnosticInfo *) { return record(c, "load_failure_get"); };
        t.prepare = [](void *c, const char *) { return record(c, "prepare"); };
        // Ignores the canned result: even after answer(0) it hands back the context it was given,
        // so calls made with the returned pointer land in the same list.
        t.prepare_context = [](void *c) -> void * {
            record(c, "prepare_context");
            return c;
        };
        t.set_quick_mods = [](void *c, const char *, const char *, int32_t) { return record(c, "set_quick_mods"); };
        // The progress function is never called; the caller gets the result straight away.
        t.prepare_with_progress = [](void *c, const char *, ModPrepareProgressFn, void *) {
            return record(c, "prepare_with_progress");
        };
    }

    ModProviderTable table_{};
    std::vector<std::string> calls_;
    std::string error_;
    // Until the first answer() every count is therefore 1.
    int result_ = 1;
};

} // namespace testutil
