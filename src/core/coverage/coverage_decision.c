/* Whether capture is on, and what decided it. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/coverage/coverage_internal.h"
#include "platform/posix/env_switches.h"

/* Holds the shared capture record and works out whether capture is on. Setters store one input
   each and, where it affects the decision, call recomp_coverage_refresh, which goes through the
   inputs from weakest to strongest: title default or mod request, config, environment, launch. A
   later answer replaces an earlier one together with its source name. The overrides start at -1
   because 0 would mean a definite off. */
CoverageCapture g_coverage = {
    .source = "default",
    .config_override = -1,
    .launch_override = -1,
    .module_id = "main",
    .mapper = "unknown",
};

/* -1 when the variable gives no valid answer, else 0 or 1. */
static int env_boolean(const char *value)
{
    size_t n = strlen(value);
    /* Seven characters and the terminator just fill low; longer text is refused without a message. */
    if (n < 1 || n > 7)
        return -1;
    char low[8];
    /* The cast keeps bytes above 127 from reaching tolower as negative values. "TRUE" becomes
       "true" and gives 1. */
    for (size_t i = 0; i < n; i++)
        low[i] = (char)tolower((unsigned char)value[i]);
    low[n] = 0;
    static const char *const on[] = {"1", "true", "on", "yes"};
    static const char *const off[] = {"0", "false", "off", "no"};
    for (int i = 0; i < 4; i++) {
        if (strcmp(low, on[i]) == 0)
            return 1;
        if (strcmp(low, off[i]) == 0)
            return 0;
    }
    fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", low);
    return -1;
}

/* Treats a variable set to empty text like one that is not set. */
static const char *env_nonempty(const char *name)
{
    const char *v = plat_env_switch(name);
    return v && v[0] ? v : NULL;
}

/* Must run before refresh stores the new state, since it compares want with the old c->enabled. */
static void apply_transition(int want)
{
    CoverageCapture *c = &g_coverage;
    if (c->enabled && !want) {
        /* The hook goes first, so that whatever it adds to the journal is covered by the flush
           after it. */
        if (c->flush_hook)
            c->flush_hook();
        if (!coverage_flush_stream()) {
            fputs("[coverage] journal flush failed\n", stderr);
            c->failed = 1;
        }
    } else if (!c->enabled && want && c->opened && c->disabled_at_open) {
        /* An open made while capture was off is forgotten, so the capture no longer counts as
           opened once it is on. */
        c->opened = 0;
        c->disabled_at_open = 0;
    }
}

void recomp_coverage_refresh(void)
{
    CoverageCapture *c = &g_coverage;
    int want = c->title_default || c->mod_request;
    const char *source = c->mod_request ? "mod" : "default";
    if (c->config_override == 0 || c->config_override == 1) {
        want = c->config_override;
        source = "config";
    }
    const char *env = env_nonempty("ORVANE_TIER2_CAPTURE");
    /* The second name is read only when the first is unset or empty. An invalid first value
       therefore hides it, and the journal variable is tried next. */
    if (!env)
        env = env_nonempty("ORVANE_TIER2");
    int from_env = env ? env_boolean(env) : -1;
    if (from_env >= 0) {
        want = from_env;
        source = "environment";
    } else {
        const char *journal = env_nonempty("ORVANE_TIER2_JOURNAL");
        /* A value of "0" leaves the earlier answer standing; it does not turn capture off. */
        if (journal && strcmp(journal, "0") != 0) {
            want = 1;
            source = "journal environment";
        }
    }
    if (c->launch_override == 0 || c->launch_override == 1) {
        want = c->launch_override;
        source = "launch";
    }
    apply_transition(want);
    c->enabled = want;
    c->source = source;
    c->evaluated = 1;
}

/* Folds every value other than 0 and 1 into -1, no override. */
static int32_t tri_state(int v)
{
    return v == 0 || v == 1 ? v : -1;
}

void recomp_coverage_configure(int expose, int config_override, int launch_override)
{
    g_coverage.expose_mod = expose != 0;
    g_coverage.config_override = tri_state(config_override);
    g_coverage.launch_override = tri_state(launch_override);
    recomp_coverage_refresh();
}

void recomp_coverage_set_title_default(int on)
{
    g_coverage.title_default = on != 0;
    recomp_coverage_refresh();
}

void recomp_coverage_set_mod(int on)
{
    g_coverage.mod_request = on != 0;
    recomp_coverage_refresh();
}

/* Needs no refresh, because exposure plays no part in the decision. */
void recomp_coverage_set_mod_exposed(int on)
{
    g_coverage.expose_mod = on != 0;
}

int recomp_coverage_enabled(void)
{
    /* Decides on first use, so that the environment counts even if no setter has run. */
    if (!g_coverage.evaluated)
        recomp_coverage_refresh();
    return g_coverage.enabled;
}

int recomp_coverage_mod_exposed(void)
{
    return g_coverage.expose_mod;
}

const char *recomp_coverage_source(void)
{
    return g_coverage.source;
}

int recomp_coverage_failed(void)
{
    return g_coverage.failed;
}

int recomp_coverage_has_identity(void)
{
    /* Only the ROM hash counts; the module id and mapper have defaults and would prove nothing. */
    return g_coverage.rom_sha256[0] != 0;
}

static void set_text(char *dst, const char *src)
{
    /* Longer text is cut to COVERAGE_IDENTITY_MAX - 1 characters and stays terminated. */
    if (src)
        snprintf(dst, COVERAGE_IDENTITY_MAX, "%s", src);
}

void recomp_coverage_set_identity(const char *rom_sha256, const char *module_id, const char *program_digest,
                                  const char *generation_digest, const char *mapper)
{
    set_text(g_coverage.rom_sha256, rom_sha256);
    set_text(g_coverage.module_id, module_id);
    set_text(g_coverage.program_digest, program_digest);
    set_text(g_coverage.generation_digest, generation_digest);
    set_text(g_coverage.mapper, mapper);
}

void recomp_coverage_set_hooks(CoverageSiteResolver resolver, CoverageFlushHook flush)
{
    g_coverage.resolver = resolver;
    g_coverage.flush_hook = flush;
}

const char *recomp_coverage_resolve_entry(uint32_t site, uint32_t target)
{
    const char *reason = g_coverage.resolver ? g_coverage.resolver(site, target) : NULL;
    /* An empty reason counts as none, so callers get non-empty text in every case. */
    return reason && reason[0] ? reason : "exact_entry_unavailable";
}

void recomp_coverage_reset(void)
{
    CoverageCapture *c = &g_coverage;
    /* Closing comes before the frees and the memset, which would wipe the journal's fields and its
       buffer. */
    recomp_coverage_close_journal();
    free(c->sites);
    free(c->site_index);
    free(c->costs);
    free(c->journal_buffer);
    /* Carried across the wipe, unlike the other fields. */
    int registered = c->close_registered;
    /* This also clears evaluated, so the next recomp_coverage_enabled call decides afresh. */
    memset(c, 0, sizeof *c);
    c->close_registered = registered;
    c->source = "default";
    c->config_override = -1;
    c->launch_override = -1;
    strcpy(c->module_id, "main");
    strcpy(c->mapper, "unknown");
}
