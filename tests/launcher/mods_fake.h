// A mod provider with real data for the Mods page tests: packages with
// versions and options, grouped features with options, resources and
// diagnostics, load failures. Enabling, options and paths change the data
// as a provider would; every change is written to a call log as
// "<slot> <arguments...>".
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mods/mod_runtime.h"

namespace modstest {

// Copies text into a fixed char array whose size N is deduced from the argument, so a plain
// pointer does not compile. Text that does not fit is cut to N-1 characters and the result stays
// terminated. A const char pointer becomes a temporary std::string first, so it must not be null.
template <size_t N> void put(char (&dst)[N], const std::string &src)
{
    std::snprintf(dst, N, "%s", src.c_str());
}

// Pairs the option record copied out to callers with the choices behind it. Only choice_option
// fills choices; for the other kinds the list stays empty and the choice getters return 0.
struct Option {
    ModOptionInfo info{};
    std::vector<ModChoiceInfo> choices;
};

// Holds a feature with the lists that the index-based slots read. The lists belong to the feature,
// so erasing or adding features invalidates pointers into them.
struct Feature {
    ModFeatureInfo info{};
    std::vector<Option> options;
    std::vector<ModResourceInfo> resources;
    std::vector<ModDiagnosticInfo> diagnostics;
};

struct Package {
    ModPackageInfo info{};
    std::vector<ModVersionInfo> versions;
    std::vector<Option> options;
};

// Base for the other option builders: it fills the shared text fields, and they then overwrite the
// type. Types here are 0 for bool, 1 for choice, 2 for int and 3 for text. The value is kept as
// text whatever the type.
inline Option bool_option(const char *id, const char *label, const char *value, const char *group = "")
{
    Option o;
    put(o.info.option_id, id);
    put(o.info.label, label);
    put(o.info.current_value, value);
    put(o.info.group, group);
    o.info.type = 0;
    return o;
}

// The limits and step are only stored. Neither this builder nor the setter slots compare a value
// with them, so a test can hold a value outside the range.
inline Option int_option(const char *id, const char *label, const char *value, int64_t min, int64_t max,
                         int64_t step, const char *group = "")
{
    Option o = bool_option(id, label, value, group);
    o.info.type = 2;
    o.info.min = min;
    o.info.max = max;
    o.info.step = step;
    return o;
}

// Each pair is the stored value first and the shown label second.
inline Option choice_option(const char *id, const char *label, const char *value,
                            std::vector<std::pair<const char *, const char *>> choices, const char *group = "")
{
    Option o = bool_option(id, label, value, group);
    o.info.type = 1;
    for (auto &c : choices) {
        ModChoiceInfo ci{};
        put(ci.value, c.first);
        put(ci.label, c.second);
        o.choices.push_back(ci);
    }
    // The count lives in the info record apart from the vector, so code that changes choices later
    // must update it too. Two pairs give a choice_count of 2.
    o.info.choice_count = int32_t(o.choices.size());
    return o;
}

inline Option text_option(const char *id, const char *label, const char *value, const char *group = "")
{
    Option o = bool_option(id, label, value, group);
    o.info.type = 3;
    return o;
}

// Path and satisfied are left zeroed, so a new resource counts as having no file until
// feature_resource_set_path stores one.
inline ModResourceInfo resource(const char *id, const char *label, bool required, const char *format = "file",
                                const char *patterns = "*.bin", const char *description = "")
{
    ModResourceInfo r{};
    put(r.resource_id, id);
    put(r.label, label);
    put(r.format, format);
    put(r.file_patterns, patterns);
    put(r.file_description, description);
    r.required = required;
    return r;
}

// Builds a feature without options, resources or diagnostics; the test appends those afterwards.
// option_count is not set here because feature_get works it out from the vector on each call.
inline Feature feature(const char *package_id, const char *package_name, const char *id, const char *name,
                       const char *group = "", int maturity = 0, bool enabled = false)
{
    Feature f;
    put(f.info.package_id, package_id);
    put(f.info.package_name, package_name);
    put(f.info.package_version, "1.0.0");
    put(f.info.feature_id, id);
    put(f.info.feature_name, name);
    put(f.info.group, group);
    f.info.maturity = maturity;
    f.info.enabled = enabled;
    put(f.info.state_text, enabled ? "Enabled" : "Disabled");
    return f;
}

inline Package package(const char *id, const char *name, std::vector<const char *> versions, bool removable = true)
{
    Package p;
    put(p.info.id, id);
    put(p.info.name, name);
    put(p.info.version, versions.empty() ? "" : versions.back());
    p.info.removable = removable;
    put(p.info.state_text, "Installed");
    for (const char *v : versions) {
        ModVersionInfo vi{};
        put(vi.version, v);
        vi.in_use = std::strcmp(v, versions.back()) == 0;
        p.versions.push_back(vi);
    }
    return p;
}

// Owns the test data and a provider table whose slots work on it. Tests fill the public vectors
// and set the result fields directly, call through the table, then look at the data, the log and
// the error text.
class FakeMods {
public:
    std::vector<Package> packages;
    std::vector<Feature> features;
    std::vector<ModDiagnosticInfo> load_failures;
    std::vector<std::string> log;
    // Text of the latest refusal. Successful calls do not clear it, so it means something only
    // straight after a slot has returned 0.
    std::string error;
    // The 1-based count of feature_enable calls at which one fails (0: none).
    int fail_enable_call = 0;
    // Counts each feature_enable call, including those for unknown features. Set it back to 0 to
    // make fail_enable_call count from a fresh start.
    int enable_calls = 0;
    int commit_result = 1;
    int set_path_result = 1;
    // Set: a stored path fails the resource's check with this status.
    std::string check_failure;
    // Set: a stored path passes an identity check ("ROM verified");
    // otherwise it is only found ("Selected").
    bool identity_check = false;
    int install_result = 1;
    int remove_result = 1;

    FakeMods() { fill(); }
    // The table stores this object's address as its context, so a copy's table would still act on
    // the original. Deleting the copy operations also keeps the object from being moved.
    FakeMods(const FakeMods &) = delete;
    FakeMods &operator=(const FakeMods &) = delete;

    const ModProviderTable *table() const { return &table_; }
    // Gives write access to the table so that single slots can be replaced after the constructor
    // has filled them.
    ModProviderTable &slots() { return table_; }

    // Returns a pointer into the vector, or null when no entry has both ids. Do not keep it across
    // a change to features, which may move the entries.
    Feature *find_feature(const char *pkg, const char *id)
    {
        for (Feature &f : features)
            if (std::strcmp(f.info.package_id, pkg) == 0 && std::strcmp(f.info.feature_id, id) == 0)
                return &f;
        return nullptr;
    }
    Package *find_package(const char *id)
    {
        for (Package &p : packages)
            if (std::strcmp(p.info.id, id) == 0)
                return &p;
        return nullptr;
    }

private:
    // Turns the context back into the object. The slots are plain functions without captures, so
    // this pointer is their only way to reach the data.
    static FakeMods &self(void *c) { return *static_cast<FakeMods *>(c); }
    static const Option *find_option(const std::vector<Option> &list, const char *id)
    {
        for (const Option &o : list)
            if (std::strcmp(o.info.option_id, id) == 0)
                return &o;
        return nullptr;
    }
    // Stores the reason and returns 0, so a slot can refuse in a single return statement.
    static int fail(FakeMods &f, const std::string &why)
    {
        f.error = why;
        return 0;
    }

    // Runs in the constructor body, after table_ has been value-initialised, so slots not assigned
    // here keep that empty state. Slots that change something write their log entry before any
    // check, so refused calls are logged too.
    void fill()
    {
        ModProviderTable &t = table_;
        t.context = this;
        t.package_count = [](void *c) { return int(self(c).packages.size()); };
        // The indexed getters share this pattern: a valid index copies the record and returns 1,
        // anything else returns 0 and leaves out untouched. With two packages, 0 and 1 succeed
        // while 2 and -1 do not.
        t.package_get = [](void *c, int32_t i, ModPackageInfo *out) {
            FakeMods &f = self(c);
            if (i < 0 || size_t(i) >= f.packages.size())
                return 0;
            *out = f.packages[size_t(i)].info;
            return 1;
        };
        t.option_get = [](void *c, const char *pkg, int32_t i, ModOptionInfo *out) {
            Package *p = self(c).find_package(pkg);
            if (!p || i < 0 || size_t(i) >= p->options.size())
                return 0;
            *out = p->options[size_t(i)].info;
            return 1;
        };
        t.choice_get = [](void *c, const char *pkg, const char *opt, int32_t i, ModChoiceInfo *out) {
            Package *p = self(c).find_package(pkg);
            const Option *o = p ? find_option(p->options, opt) : nullptr;
            if (!o || i < 0 || size_t(i) >= o->choices.size())
                return 0;
            *out = o->choices[size_t(i)];
            return 1;
        };
        t.version_count = [](void *c, const char *pkg) {
            Package *p = self(c).find_package(pkg);
            return p ? int(p->versions.size()) : 0;
        };
        t.version_get = [](void *c, const char *pkg, int32_t i, ModVersionInfo *out) {
            Package *p = self(c).find_package(pkg);
            if (!p || i < 0 || size_t(i) >= p->versions.size())
                return 0;
            *out = p->versions[size_t(i)];
            return 1;
        };
        // Adds no package; install_result alone decides the outcome. A test that expects a new
        // entry after an install must put it in packages itself.
        t.install = [](void *c, const char *path) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("7 ") + path);
            return f.install_result ? 1 : fail(f, "Bad package archive.");
        };
        // Installed packages are matched by id alone, and the whole entry goes. Load failures are
        // tried only when no package matched, and a request that matches neither still returns 1.
        t.remove = [](void *c, const char *pkg, const char *version) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("8 ") + pkg + " " + version);
            if (!f.remove_result)
                return fail(f, "Cannot remove package version.");
            for (size_t i = 0; i < f.packages.size(); i++)
                if (std::strcmp(f.packages[i].info.id, pkg) == 0) {
                    // Erasing shifts the later entries and ends the validity of pointers to them,
                    // so the slot returns at once instead of going on with the loop.
                    f.packages.erase(f.packages.begin() + long(i));
                    return 1;
                }
            // A package that failed to load: named by its folders.
            for (size_t i = 0; i < f.load_failures.size(); i++)
                if (std::strcmp(f.load_failures[i].related_package_id, pkg) == 0 &&
                    std::strcmp(f.load_failures[i].related_feature_id, version) == 0) {
                    f.load_failures.erase(f.load_failures.begin() + long(i));
                    return 1;
                }
            return 1;
        };
        // An unknown package is logged and still answered with 1, unlike feature_enable, which
        // refuses an unknown feature.
        t.enable = [](void *c, const char *pkg, int32_t on) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("9 ") + pkg + " " + std::to_string(on));
            if (Package *p = f.find_package(pkg))
                p->info.enabled = on;
            return 1;
        };
        t.select = [](void *c, const char *pkg, const char *version) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("10 ") + pkg + " " + version);
            Package *p = f.find_package(pkg);
            if (!p)
                return fail(f, "Unknown package version.");
            // One pass sets the flag on the chosen version and clears it on the previous one.
            // info.version is then updated as well, so that package_get and version_get agree.
            for (ModVersionInfo &v : p->versions)
                v.in_use = std::strcmp(v.version, version) == 0;
            put(p->info.version, version);
            return 1;
        };
        // Records the call only; the stored option value stays as it was, so tests check the log
        // here.
        t.set_option = [](void *c, const char *pkg, const char *opt, const char *value) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("11 ") + pkg + " " + opt + " " + value);
            return 1;
        };
        t.commit = [](void *c, const char *path) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("12 ") + path);
            return f.commit_result ? 1 : fail(f, "The selected ROM does not match this mod catalog target.");
        };
        // The pointer refers to the error string itself, so it holds only until the next refusal
        // rewrites that string.
        t.error = [](void *c) -> const char * { return self(c).error.c_str(); };
        t.feature_count = [](void *c) { return int(self(c).features.size()); };
        t.feature_get = [](void *c, int32_t i, ModFeatureInfo *out) {
            FakeMods &f = self(c);
            if (i < 0 || size_t(i) >= f.features.size())
                return 0;
            *out = f.features[size_t(i)].info;
            // Set on the copy after the record is assigned, so the count follows the options
            // vector even when a test adds options later.
            out->option_count = int32_t(f.features[size_t(i)].options.size());
            return 1;
        };
        t.feature_option_get = [](void *c, const char *pkg, const char *feat, int32_t i, ModOptionInfo *out) {
            Feature *f = self(c).find_feature(pkg, feat);
            if (!f || i < 0 || size_t(i) >= f->options.size())
                return 0;
            *out = f->options[size_t(i)].info;
            return 1;
        };
        t.feature_choice_get = [](void *c, const char *pkg, const char *feat, const char *opt, int32_t i,
                                  ModChoiceInfo *out) {
            Feature *f = self(c).find_feature(pkg, feat);
            const Option *o = f ? find_option(f->options, opt) : nullptr;
            if (!o || i < 0 || size_t(i) >= o->choices.size())
                return 0;
            *out = o->choices[size_t(i)];
            return 1;
        };
        t.feature_enable = [](void *c, const char *pkg, const char *feat, int32_t on) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("18 ") + pkg + " " + feat + " " + std::to_string(on));
            // The count rises before the comparison, so the first call is number 1 and a setting
            // of 0 never matches. With fail_enable_call at 2, the first call goes through, the
            // second is refused before the feature is touched, and the third works again.
            if (++f.enable_calls == f.fail_enable_call)
                return fail(f, "Feature refused: " + std::string(feat));
            Feature *x = f.find_feature(pkg, feat);
            if (!x)
                return fail(f, "Unknown feature.");
            x->info.enabled = on;
            return 1;
        };
        t.feature_set_option = [](void *c, const char *pkg, const char *feat, const char *opt, const char *value) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("19 ") + pkg + " " + feat + " " + opt + " " + value);
            Feature *x = f.find_feature(pkg, feat);
            if (!x)
                return fail(f, "Unknown feature.");
            // Writes the value as text to the option with this id. An id that matches nothing
            // changes no data and still returns 1.
            for (Option &o : x->options)
                if (std::strcmp(o.info.option_id, opt) == 0)
                    put(o.info.current_value, value);
            return 1;
        };
        t.diagnostic_count = [](void *c, const char *pkg, const char *feat) {
            Feature *f = self(c).find_feature(pkg, feat);
            return f ? int(f->diagnostics.size()) : 0;
        };
        t.diagnostic_get = [](void *c, const char *pkg, const char *feat, int32_t i, ModDiagnosticInfo *out) {
            Feature *f = self(c).find_feature(pkg, feat);
            if (!f || i < 0 || size_t(i) >= f->diagnostics.size())
                return 0;
            *out = f->diagnostics[size_t(i)];
            return 1;
        };
        t.package_extension = ".snesmod";
        t.package_description = "Orvane mod package (.snesmod)";
        t.feature_resource_count = [](void *c, const char *pkg, const char *feat) {
            Feature *f = self(c).find_feature(pkg, feat);
            return f ? int(f->resources.size()) : 0;
        };
        t.feature_resource_get = [](void *c, const char *pkg, const char *feat, int32_t i, ModResourceInfo *out) {
            Feature *f = self(c).find_feature(pkg, feat);
            if (!f || i < 0 || size_t(i) >= f->resources.size())
                return 0;
            *out = f->resources[size_t(i)];
            return 1;
        };
        // Two kinds of failure differ here. With set_path_result at 0 the call is refused and
        // nothing is stored; with check_failure set the path is stored and the call returns 1, but
        // the resource ends up unsatisfied.
        t.feature_resource_set_path = [](void *c, const char *pkg, const char *feat, const char *res,
                                         const char *path) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("27 ") + pkg + " " + feat + " " + res + " " + path);
            if (!f.set_path_result)
                return fail(f, "That file is not the expected one.");
            Feature *x = f.find_feature(pkg, feat);
            if (!x)
                return 0;
            for (ModResourceInfo &r : x->resources)
                if (std::strcmp(r.resource_id, res) == 0) {
                    put(r.path, path);
                    bool ok = path[0] != '\0' && f.check_failure.empty();
                    // For a non-empty path and no check_failure, satisfied becomes 2 with
                    // identity_check on and 1 with it off. A check_failure gives 0 and its text
                    // becomes the status, whatever identity_check says.
                    r.satisfied = ok ? (f.identity_check ? 2 : 1) : 0;
                    put(r.status_text, !f.check_failure.empty() ? f.check_failure.c_str()
                                       : f.identity_check       ? "ROM verified"
                                                                : "Selected");
                }
            return 1;
        };
        t.load_failure_count = [](void *c) { return int(self(c).load_failures.size()); };
        // Load failures belong to no feature entry, so they are read by index alone from their own
        // list, which the remove slot can shorten.
        t.load_failure_get = [](void *c, int32_t i, ModDiagnosticInfo *out) {
            FakeMods &f = self(c);
            if (i < 0 || size_t(i) >= f.load_failures.size())
                return 0;
            *out = f.load_failures[size_t(i)];
            return 1;
        };
        t.set_quick_mods = [](void *c, const char *pkg, const char *feat, int32_t on) {
            FakeMods &f = self(c);
            f.log.push_back(std::string("33 ") + pkg + " " + feat + " " + std::to_string(on));
            if (Feature *x = f.find_feature(pkg, feat))
                x->info.quick_mods = on;
            return 1;
        };
    }

    // Holds a pointer to the object that contains it, so pointers from table() are valid only as
    // long as this FakeMods lives.
    ModProviderTable table_{};
};

} // namespace modstest
