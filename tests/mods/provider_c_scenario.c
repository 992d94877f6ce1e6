/* The launcher's use of the mod runtime from plain C: only the entry points
 * and the provider table's slots. Installs a package, enables a feature,
 * tries an option out of range, chooses the MSU-1 folder and commits. */
#include <stdio.h>
#include <string.h>

#include "mods/mod_runtime.h"
#include "provider_c_scenario.h"

/* Writes the failed step with the table's last error and returns 0, so a caller can return its
   result directly. t may be NULL while there is no table yet; the error then reads "-". */
static int failed(char *report, size_t size, const char *step, const ModProviderTable *t)
{
    snprintf(report, size, "%s (last error: %s)", step, t && t->error ? t->error(t->context) : "-");
    return 0;
}

/* Index of a feature in the table's listing, or -1. */
static int find_feature(const ModProviderTable *t, const char *package_id, const char *feature_id)
{
    ModFeatureInfo info;
    int count = t->feature_count(t->context);
    for (int i = 0; i < count; i++) {
        /* A refused record ends the search at once, because info would not hold a feature to
           compare. */
        if (!t->feature_get(t->context, i, &info))
            return -1;
        if (strcmp(info.package_id, package_id) == 0 && strcmp(info.feature_id, feature_id) == 0)
            return i;
    }
    return -1;
}

int provider_c_scenario(const ProviderCScenario *s, char *report, size_t report_size)
{
    /* Written before any check, so report must have room for at least one byte. */
    report[0] = '\0';
    /* No table has been fetched at this point, hence the NULL. */
    if (!snes_mod_runtime_initialize_c(s->mods_folder, s->target_id, s->stock_sha256))
        return failed(report, report_size, "initialise", NULL);
    const ModProviderTable *t = snes_mod_runtime_launcher_provider_c();
    if (!t || !t->install || !t->feature_enable || !t->feature_set_option || !t->feature_resource_set_path ||
        !t->commit || !t->error)
        return failed(report, report_size, "table", NULL);
    if (strcmp(t->package_extension, ".snesmod") != 0)
        return failed(report, report_size, "extension", t);

    if (!t->install(t->context, s->archive))
        return failed(report, report_size, "install", t);
    if (find_feature(t, s->package_id, s->feature_id) < 0)
        return failed(report, report_size, "feature listed", t);
    if (!t->feature_enable(t->context, s->package_id, s->feature_id, 1))
        return failed(report, report_size, "enable", t);
    ModFeatureInfo info;
    /* The listing is read again because the record must show the state after enabling. The feature
       counts as enabled although its required folder is missing, and only state_text tells of the
       gap. */
    int index = find_feature(t, s->package_id, s->feature_id);
    if (index < 0 || !t->feature_get(t->context, index, &info) || !info.enabled ||
        strcmp(info.state_text, "Needs attention") != 0)
        return failed(report, report_size, "enabled, needing its folder", t);

    /* The test is the other way round here: a call that succeeds is the failure, as bad_value lies
       outside the option's range. */
    if (t->feature_set_option(t->context, s->package_id, s->feature_id, s->option_id, s->bad_value))
        return failed(report, report_size, "option out of range accepted", t);
    /* The message is copied now because the calls that follow are expected to clear it. Nothing
       writes to report after this on the way to success, so the caller finds this text there. */
    snprintf(report, report_size, "%s", t->error(t->context));

    if (!t->feature_resource_set_path(t->context, s->package_id, s->feature_id, s->resource_id, s->folder))
        return failed(report, report_size, "set path", t);
    ModResourceInfo resource;
    if (t->feature_resource_count(t->context, s->package_id, s->feature_id) != 1 ||
        !t->feature_resource_get(t->context, s->package_id, s->feature_id, 0, &resource) || !resource.satisfied)
        return failed(report, report_size, "resource satisfied", t);
    if (!t->commit(t->context, NULL))
        return failed(report, report_size, "commit", t);
    /* The refused option left an error behind; by the end of a successful commit it must be gone. */
    if (strcmp(t->error(t->context), "") != 0)
        return failed(report, report_size, "error cleared", t);
    return 1;
}
