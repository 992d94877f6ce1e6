// The single manager: initialise and commit sequences, plan refresh and the
// common report of a caught exception.
#include <cstdio>

#include "mods/mods.h"

namespace {

constexpr const char *kInvalidIdentity = "invalid SNES mod target identity";
constexpr const char *kRomMismatch = "The selected ROM does not match this mod catalog target.";
constexpr const char *kPlanRefused = "Resolve the highlighted mod conflicts before Play.";

// Sets the last error and copies it to the caller's error text.
bool fail(ModsManager &m, const std::string &message, std::string *error)
{
    m.last_error = message;
    if (error)
        *error = message;
    // Returning false lets each caller record the error and leave in one statement. The error
    // pointer may be null; last_error is set either way.
    return false;
}

} // namespace

// The manager is built on the first call, and each later call returns the same object. A reference
// held across mods_initialize therefore stays valid, although the contents are replaced.
ModsManager &mods_context()
{
    static ModsManager manager;
    return manager;
}

bool mods_initialize(const std::filesystem::path &mods_folder, const std::string &target_id,
                     const std::string &stock_rom_sha256, std::string *error)
{
    ModsManager &m = mods_context();
    // Assigning a fresh value drops the selections, plans and owed flags of an earlier initialise,
    // so a second call does not mix two targets.
    m = ModsManager{};
    m.mods_folder = mods_folder;
    m.target_id = target_id;
    m.stock_rom_sha256 = stock_rom_sha256;
    if (m.target_id.empty() || !manifest_valid_sha256(m.stock_rom_sha256))
        return fail(m, kInvalidIdentity, error);

    mods_sweep_staging(m.mods_folder);
    std::string message;
    if (!mods_scan_packages(&message))
        return fail(m, message, error);
    if (!mods_read_state(m, &message))
        return fail(m, message, error);
    mods_fix_saved_options(m);
    m.current_plan = mods_resolve_plan();
    mods_publish_variants(m);
    m.active = true;
    m.last_error.clear();
    return true;
}

bool mods_commit_plan(const std::filesystem::path &rom_path, std::string *error)
{
    ModsManager &m = mods_context();
    // An inactive manager has nothing to commit, so this succeeds without looking at the ROM or
    // writing state.
    if (!m.active)
        return true;
    // An empty path skips the ROM check. Otherwise the digest is compared as text, and
    // mods_file_sha256_hex produces lower-case digits.
    if (!rom_path.empty()) {
        std::string digest, message;
        if (!mods_file_sha256_hex(rom_path, digest, &message))
            return fail(m, message, error);
        if (digest != m.stock_rom_sha256)
            return fail(m, kRomMismatch, error);
    }
    mods_refresh_plan(); // the owed cascade first, if any
    if (!m.current_plan.ok)
        return fail(m, kPlanRefused, error);

    std::string message;
    if (!mods_write_state(m, &message))
        return fail(m, message, error);
    // The committed plan moves on only after the state file is written, so a failed write leaves
    // the previous one in place.
    m.committed_plan = m.current_plan;
    if (!mods_apply_resources(m, &message))
        return fail(m, message, error);
    mods_publish_variants(m);
    m.last_error.clear();
    return true;
}

void mods_refresh_plan()
{
    ModsManager &m = mods_context();
    // The cascade can turn features off, and the plan covers only features that are on, so it has
    // to run before the resolve.
    if (m.cascade_owed) {
        m.cascade_owed = false;
        mods_disable_unsatisfied_features();
    }
    m.current_plan = mods_resolve_plan();
    m.plan_owed = false;
}

void mods_settle()
{
    ModsManager &m = mods_context();
    if (m.cascade_owed || m.plan_owed)
        mods_refresh_plan();
}

// The reference points into the manager, so a later refresh changes what the caller sees through
// it.
const ModPlan &mods_current_plan()
{
    mods_settle();
    return mods_context().current_plan;
}

void mods_report_failure(const char *operation, const char *message) noexcept
{
    const char *op = operation ? operation : "mods";
    const char *text = (message && message[0]) ? message : "unknown exception";
    std::fprintf(stderr, "mods: %s failed: %s\n", op, text);
    // Building the string can throw. This function is noexcept, so an exception leaving it would
    // end the program.
    try {
        mods_context().last_error = std::string("Mods are unavailable: ") + text;
    } catch (...) {
        // Out of memory while keeping the text: the line above was written.
    }
}
