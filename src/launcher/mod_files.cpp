// Listing, search and order of mod features and packages, the provider's
// records read safely, the status line, and the commit at PLAY.
#include "launcher/mod_files.h"

#include "launcher/bios_choice.h"
#include "launcher/launcher_theme.h"
#include "launcher/model_accessors.h"
#include "launcher/model_internal.h"

#include <cstring>
#include <exception>
#include <string>

namespace {

// Stands between the launcher's mods page and a mod provider reached through a table of optional C
// callbacks. Records are fetched into zeroed storage and have their texts terminated, and the
// listing, search and sorting functions work on such copies. Actions clear the status line and
// advance a generation counter, which tells the page that the rows it read are out of date. At
// PLAY the provider commits first and the BIOS check follows; a refusal from either stops the
// launch and leaves its reason in the status line.
const char kFailed[] = "The mod operation failed.";

// Taking the array by reference lets the compiler supply N, and a plain pointer is rejected. The
// last byte is overwritten whatever it held, so a completely filled 64-byte field keeps its first
// 63 bytes.
template <size_t N> void terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

// Terminates all the slots, including those beyond the count, then forces the count into
// 0..MOD_AUTHOR_LINK_MAX so that a loop over it stays inside the array. A count of -1 becomes 0.
void terminate_links(ModAuthorLink (&links)[MOD_AUTHOR_LINK_MAX], int32_t &count)
{
    for (ModAuthorLink &l : links) {
        terminate(l.text);
        terminate(l.url);
    }
    if (count < 0)
        count = 0;
    if (count > MOD_AUTHOR_LINK_MAX)
        count = MOD_AUTHOR_LINK_MAX;
}

// One overload exists per record type, and read picks it from the type of its argument. A text
// field added to a record must be added to its overload too, or it stays as the provider left it.
void terminate_all(ModFeatureInfo &f)
{
    terminate(f.feature_id);
    terminate(f.package_id);
    terminate(f.package_version);
    terminate(f.package_name);
    terminate(f.feature_name);
    terminate(f.author);
    terminate_links(f.author_links, f.author_link_count);
    terminate(f.description);
    terminate(f.source_label);
    terminate(f.source_url);
    terminate(f.group);
    terminate(f.state_text);
}

void terminate_all(ModPackageInfo &p)
{
    terminate(p.id);
    terminate(p.version);
    terminate(p.name);
    terminate(p.author);
    terminate_links(p.author_links, p.author_link_count);
    terminate(p.description);
    terminate(p.license);
    terminate(p.source_label);
    terminate(p.source_url);
    terminate(p.state_text);
}

void terminate_all(ModOptionInfo &o)
{
    terminate(o.option_id);
    terminate(o.label);
    terminate(o.description);
    terminate(o.group);
    terminate(o.current_value);
    terminate(o.default_value);
}

void terminate_all(ModChoiceInfo &c)
{
    terminate(c.value);
    terminate(c.label);
}

void terminate_all(ModVersionInfo &v)
{
    terminate(v.version);
}

void terminate_all(ModDiagnosticInfo &d)
{
    terminate(d.code);
    terminate(d.message);
    terminate(d.related_package_id);
    terminate(d.related_feature_id);
}

void terminate_all(ModResourceInfo &r)
{
    terminate(r.resource_id);
    terminate(r.label);
    terminate(r.description);
    terminate(r.path);
    terminate(r.status_text);
    terminate(r.file_patterns);
    terminate(r.file_description);
    terminate(r.format);
}

// Zeroes the record, calls the getter, and terminates every text it got.
template <class Record, class Get> bool read(Record *out, Get get)
{
    // Fields the getter leaves alone read as zero or empty and do not keep values from an earlier
    // record, which matters where a loop reuses one variable.
    std::memset(out, 0, sizeof *out);
    // On failure the texts have not been terminated, so callers must not use the record.
    if (!get(out))
        return false;
    terminate_all(*out);
    return true;
}

// Lets callers pass null for an id; the provider then receives an empty string.
const char *text(const char *s)
{
    return s ? s : "";
}

// Changes ASCII letters only, whatever the locale: 'Q' is 81, and 81 - 65 + 97 gives 113, 'q'. The
// bytes of a multi-byte UTF-8 character lie outside A..Z and pass unchanged, so accented letters
// still match by case.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Maturity values other than 1 and 2 have no tag and give null.
const char *long_tag(int maturity)
{
    return maturity == 1 ? "EXPERIMENTAL" : maturity == 2 ? "DEVELOPER" : nullptr;
}

bool hides_developer(const ModProviderTable *p)
{
    return p && p->flags.hide_developer_features != 0;
}

} // namespace

// ---- Records ----

bool pvs_mods_read_feature(const ModProviderTable *p, int index, ModFeatureInfo *out)
{
    // A missing callback gives the same false as a failed read, so callers need no separate test
    // for it. The other readers follow this pattern.
    if (!p || !p->feature_get)
        return false;
    return read(out, [&](ModFeatureInfo *r) { return p->feature_get(p->context, index, r) != 0; });
}

bool pvs_mods_read_package(const ModProviderTable *p, int index, ModPackageInfo *out)
{
    if (!p || !p->package_get)
        return false;
    return read(out, [&](ModPackageInfo *r) { return p->package_get(p->context, index, r) != 0; });
}

bool pvs_mods_read_feature_option(const ModProviderTable *p, const char *package_id, const char *feature_id,
                                  int index, ModOptionInfo *out)
{
    if (!p || !p->feature_option_get)
        return false;
    return read(out, [&](ModOptionInfo *r) {
        return p->feature_option_get(p->context, text(package_id), text(feature_id), index, r) != 0;
    });
}

bool pvs_mods_read_feature_choice(const ModProviderTable *p, const char *package_id, const char *feature_id,
                                  const char *option_id, int index, ModChoiceInfo *out)
{
    if (!p || !p->feature_choice_get)
        return false;
    return read(out, [&](ModChoiceInfo *r) {
        return p->feature_choice_get(p->context, text(package_id), text(feature_id), text(option_id), index, r) != 0;
    });
}

// Options of the package as a whole come from option_get, while those of a single feature come
// from feature_option_get.
bool pvs_mods_read_package_option(const ModProviderTable *p, const char *package_id, int index, ModOptionInfo *out)
{
    if (!p || !p->option_get)
        return false;
    return read(out, [&](ModOptionInfo *r) { return p->option_get(p->context, text(package_id), index, r) != 0; });
}

bool pvs_mods_read_package_choice(const ModProviderTable *p, const char *package_id, const char *option_id,
                                  int index, ModChoiceInfo *out)
{
    if (!p || !p->choice_get)
        return false;
    return read(out, [&](ModChoiceInfo *r) {
        return p->choice_get(p->context, text(package_id), text(option_id), index, r) != 0;
    });
}

bool pvs_mods_read_version(const ModProviderTable *p, const char *package_id, int index, ModVersionInfo *out)
{
    if (!p || !p->version_get)
        return false;
    return read(out, [&](ModVersionInfo *r) { return p->version_get(p->context, text(package_id), index, r) != 0; });
}

bool pvs_mods_read_diagnostic(const ModProviderTable *p, const char *package_id, const char *feature_id, int index,
                              ModDiagnosticInfo *out)
{
    if (!p || !p->diagnostic_get)
        return false;
    return read(out, [&](ModDiagnosticInfo *r) {
        return p->diagnostic_get(p->context, text(package_id), text(feature_id), index, r) != 0;
    });
}

// Takes no package or feature id, unlike the diagnostics above; the index alone selects the entry.
bool pvs_mods_read_load_failure(const ModProviderTable *p, int index, ModDiagnosticInfo *out)
{
    if (!p || !p->load_failure_get)
        return false;
    return read(out, [&](ModDiagnosticInfo *r) { return p->load_failure_get(p->context, index, r) != 0; });
}

bool pvs_mods_read_resource(const ModProviderTable *p, const char *package_id, const char *feature_id, int index,
                            ModResourceInfo *out)
{
    if (!p || !p->feature_resource_get)
        return false;
    return read(out, [&](ModResourceInfo *r) {
        return p->feature_resource_get(p->context, text(package_id), text(feature_id), index, r) != 0;
    });
}

std::string pvs_mods_package_extension(const ModProviderTable *p)
{
    // Null and empty both select the default, and the result is a copy that does not depend on the
    // provider's storage.
    return p && p->package_extension && p->package_extension[0] ? p->package_extension : ".ruridu";
}

std::string pvs_mods_package_description(const ModProviderTable *p)
{
    return p && p->package_description && p->package_description[0] ? p->package_description
                                                                     : "Cindral mod package (.ruridu)";
}

// ---- Listing ----

bool pvs_page_mods_feature_hidden(const ModProviderTable *provider, const ModFeatureInfo &feature)
{
    return feature.engine_locked && hides_developer(provider);
}

// Not the opposite of the hidden test. With developer features shown, a locked feature that is
// disabled is neither hidden nor visible; a locked one that is enabled is visible.
bool pvs_page_mods_feature_visible(const ModProviderTable *provider, const ModFeatureInfo &feature)
{
    if (!feature.engine_locked)
        return true;
    return !hides_developer(provider) && feature.enabled;
}

int pvs_page_mods_visible_feature_count(const ModProviderTable *provider)
{
    // The count callback has to be tested here because the record reader checks only feature_get.
    if (!provider || !provider->feature_count || !provider->feature_get)
        return 0;
    int n = provider->feature_count(provider->context);
    int visible = 0;
    ModFeatureInfo f;
    // An index that cannot be read is skipped without ending the loop. One unlocked feature, one
    // locked and disabled, and one unreadable give a count of 1.
    for (int i = 0; i < n; i++)
        if (pvs_mods_read_feature(provider, i, &f) && pvs_page_mods_feature_visible(provider, f))
            visible++;
    return visible;
}

bool pvs_page_mods_package_allowed(const ModProviderTable *provider, const char *package_id)
{
    // Without developer hiding, or without a way to list features, there is no ground to refuse a
    // package.
    if (!provider || !provider->feature_count || !provider->feature_get || !hides_developer(provider))
        return true;
    int n = provider->feature_count(provider->context);
    bool any = false;
    ModFeatureInfo f;
    for (int i = 0; i < n; i++) {
        if (!pvs_mods_read_feature(provider, i, &f) || std::strcmp(f.package_id, text(package_id)) != 0)
            continue;
        // One unlocked feature is enough to allow the package, whatever its other features are.
        if (!f.engine_locked)
            return true;
        any = true;
    }
    // False only when features were found and all of them are locked. A package with no readable
    // feature is allowed: two locked features give false, none gives true.
    return !any;
}

// ---- Search and order ----

std::string pvs_page_mods_feature_haystack(const ModFeatureInfo &f)
{
    std::string hay = f.feature_name;
    for (const char *part : {f.feature_id, f.group, f.author, f.description, f.package_name, f.package_id,
                             f.state_text}) {
        // The space keeps the end of one field and the start of the next from forming a false
        // match, as "map" and "lever" would for "maple".
        hay += ' ';
        hay += part;
    }
    // Adding the tag lets a search for "exper" find features of maturity 1.
    if (const char *tag = long_tag(f.maturity)) {
        hay += ' ';
        hay += tag;
    }
    return lower(hay);
}

std::string pvs_page_mods_package_haystack(const ModPackageInfo &p)
{
    return lower(std::string(p.name) + " " + p.id + " " + p.author + " " + p.description);
}

// Only the search text is lowered here. The haystack must already be in lower case, as the two
// builders above return it, or its capitals would not match.
bool pvs_mods_haystack_matches(const std::string &lower_haystack, const char *search)
{
    if (!search || !search[0])
        return true;
    return lower_haystack.find(lower(search)) != std::string::npos;
}

bool pvs_page_mods_feature_matches(const char *search, const ModFeatureInfo &f)
{
    // Returns before the haystack is built, which saves joining all the texts when there is no
    // search.
    if (!search || !search[0])
        return true;
    return pvs_mods_haystack_matches(pvs_page_mods_feature_haystack(f), search);
}

bool pvs_page_mods_package_matches(const char *search, const ModPackageInfo &p)
{
    if (!search || !search[0])
        return true;
    return pvs_mods_haystack_matches(pvs_page_mods_package_haystack(p), search);
}

// Compares bytes, so "Zoom" sorts before "audio" and an empty group comes first. The package and
// feature ids break ties between equal names, which keeps the order independent of how the
// provider lists them.
bool pvs_page_mods_feature_order(const PvsFeatureEntry &a, const PvsFeatureEntry &b)
{
    const ModFeatureInfo &x = a.info, &y = b.info;
    if (int c = std::strcmp(x.group, y.group))
        return c < 0;
    if (int c = std::strcmp(x.feature_name, y.feature_name))
        return c < 0;
    if (int c = std::strcmp(x.package_id, y.package_id))
        return c < 0;
    return std::strcmp(x.feature_id, y.feature_id) < 0;
}

// ---- Status line ----

std::string pvs_mods_provider_error(const ModProviderTable *p)
{
    if (!p || !p->error)
        return "";
    // The text is copied into the returned string at once, so later provider calls cannot change
    // what the caller holds.
    const char *e = p->error(p->context);
    return e ? e : "";
}

void pvs_mods_set_status(LauncherModel *m, const std::string &status)
{
    if (!m)
        return;
    pvs_copy_text(m->mods_status, sizeof m->mods_status, status.c_str());
    // A plain status counts as a warning until pvs_mods_set_success says otherwise.
    m->mods_status_ok = 0;
}

void pvs_mods_set_success(LauncherModel *m, const std::string &status)
{
    if (!m)
        return;
    pvs_mods_set_status(m, status);
    // Must follow the call above, which clears the flag.
    m->mods_status_ok = 1;
}

// Kept here, apart from the page's drawing, so that programs that take the
// launcher's mod operations without its pages link no Dear ImGui.
static uint64_t g_rows_generation = 1;

void pvs_mods_rows_changed()
{
    g_rows_generation++;
}

// A caller keeps the value from its last read and reads again when it differs. Counting starts at
// 1, so a caller that starts from 0 sees a change the first time.
uint64_t pvs_mods_rows_generation()
{
    return g_rows_generation;
}

void pvs_mods_begin_action(LauncherModel *m)
{
    pvs_mods_set_status(m, "");
    // Every action may change what the provider lists: the page reads its
    // rows again before it next draws them.
    pvs_mods_rows_changed();
}

// A null model gives the warning colour, but theme is read in either case and must not be null.
const float *pvs_mods_status_colour(const LauncherModel *m, const LauncherTheme *theme)
{
    return m && m->mods_status_ok ? theme->ok : theme->warn;
}

void pvs_page_mods_store_error(LauncherModel *m)
{
    if (!m)
        return;
    std::string e = pvs_mods_provider_error(m->mod_provider);
    // The fallback keeps a failure from showing as an empty status line when the provider gives no
    // reason.
    pvs_mods_set_status(m, e.empty() ? kFailed : e);
}

void pvs_mods_bios_recheck(LauncherModel *m)
{
    if (m && m->bios_offered && m->bios_probe)
        pvs_bios_refresh_status(m);
}

// ---- Commit at PLAY ----

extern "C" bool pvs_page_mods_commit(LauncherModel *m)
{
    // With no model there is nothing to commit or check, so PLAY is not held back.
    if (!m)
        return true;
    const ModProviderTable *p = m->mod_provider;
    if (p && p->commit) {
        const char *path = pvs_selected_file(m);
        // Done before the call so that the rows also count as changed when the commit fails or
        // throws part-way.
        pvs_mods_rows_changed(); // a commit may change what is captured
        // This function has C linkage, so exceptions are turned into a status text and a false
        // result here and do not reach a caller that may be C code.
        try {
            if (!p->commit(p->context, path ? path : "")) {
                pvs_page_mods_store_error(m);
                return false;
            }
        } catch (const std::exception &e) {
            // An exception with an empty message gets the general text, so the user still sees a
            // reason.
            pvs_mods_set_status(m, e.what() && e.what()[0] ? e.what() : kFailed);
            return false;
        } catch (...) {
            pvs_mods_set_status(m, kFailed);
            return false;
        }
    }
    // Runs after the commit and so judges the state the commit left. A failure here stops the
    // launch, but nothing in this function takes the commit back.
    if (m->bios_offered && m->bios_probe) {
        // Refreshed first because bios_ok and bios_status may date from before the commit.
        pvs_bios_refresh_status(m);
        if (!m->bios_ok) {
            pvs_mods_set_status(m, m->bios_status);
            return false;
        }
    }
    return true;
}
