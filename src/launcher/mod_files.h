// The Mods page's operations that draw nothing: which features and packages
// are listed, search and order, provider errors on the status line, the
// files and folders a feature needs (picked one at a time, with a prompt
// chain for the required ones), package installs, the folder check and its
// file URI, the commit at PLAY, and the file needs of a lobby's mod plan.
// Everything runs on the launcher's UI thread; every message goes to the
// model's mods_status line, cut to fit.
#pragma once

#include <stdbool.h>

#include "launcher/launcher_model.h"
#include "mods/mod_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Commits the mod plan for the file about to be launched, then checks the
 * BIOS; false with the reason in mods_status. A null model gives true. */
bool pvs_page_mods_commit(LauncherModel *m);


#ifdef __cplusplus
}

#include <functional>
#include <string>
#include <vector>

// ---- Listing ----
bool pvs_page_mods_feature_hidden(const ModProviderTable *provider, const ModFeatureInfo &feature);
bool pvs_page_mods_feature_visible(const ModProviderTable *provider, const ModFeatureInfo &feature);
int pvs_page_mods_visible_feature_count(const ModProviderTable *provider);
bool pvs_page_mods_package_allowed(const ModProviderTable *provider, const char *package_id);

// ---- Search and order ----
bool pvs_page_mods_feature_matches(const char *search, const ModFeatureInfo &feature);
bool pvs_page_mods_package_matches(const char *search, const ModPackageInfo &package);
// The texts a search looks in, lower-cased (ASCII letters only), and the
// test of a search text against such a text.
std::string pvs_page_mods_feature_haystack(const ModFeatureInfo &feature);
std::string pvs_page_mods_package_haystack(const ModPackageInfo &package);
bool pvs_mods_haystack_matches(const std::string &lower_haystack, const char *search);
// One feature of the list: its provider index and its record.
struct PvsFeatureEntry {
    int index = 0;
    ModFeatureInfo info{};
};
// By group, feature name, package id, feature id (bytes); true when a sorts first.
bool pvs_page_mods_feature_order(const PvsFeatureEntry &a, const PvsFeatureEntry &b);

// ---- Records read from the provider (zeroed first; texts terminated) ----
bool pvs_mods_read_feature(const ModProviderTable *p, int index, ModFeatureInfo *out);
bool pvs_mods_read_package(const ModProviderTable *p, int index, ModPackageInfo *out);
bool pvs_mods_read_feature_option(const ModProviderTable *p, const char *package_id, const char *feature_id,
                                  int index, ModOptionInfo *out);
bool pvs_mods_read_feature_choice(const ModProviderTable *p, const char *package_id, const char *feature_id,
                                  const char *option_id, int index, ModChoiceInfo *out);
bool pvs_mods_read_package_option(const ModProviderTable *p, const char *package_id, int index, ModOptionInfo *out);
bool pvs_mods_read_package_choice(const ModProviderTable *p, const char *package_id, const char *option_id,
                                  int index, ModChoiceInfo *out);
bool pvs_mods_read_version(const ModProviderTable *p, const char *package_id, int index, ModVersionInfo *out);
bool pvs_mods_read_diagnostic(const ModProviderTable *p, const char *package_id, const char *feature_id, int index,
                              ModDiagnosticInfo *out);
bool pvs_mods_read_load_failure(const ModProviderTable *p, int index, ModDiagnosticInfo *out);
bool pvs_mods_read_resource(const ModProviderTable *p, const char *package_id, const char *feature_id, int index,
                            ModResourceInfo *out);
// The provider's package file extension (slot 22) and its description (slot 23).
std::string pvs_mods_package_extension(const ModProviderTable *p);
std::string pvs_mods_package_description(const ModProviderTable *p);

// ---- Status line ----
// The line holds the outcome of the last action: a success (drawn in the
// theme's ok colour) or an error or note (drawn in warn). Each action
// clears it first, so an old message never outlives a later action.
// mods_status := the provider's error text, or "The mod operation failed.".
void pvs_page_mods_store_error(LauncherModel *m);
// The provider's error text now ("" without one).
std::string pvs_mods_provider_error(const ModProviderTable *p);
// An error or a note.
void pvs_mods_set_status(LauncherModel *m, const std::string &text);
// A success.
void pvs_mods_set_success(LauncherModel *m, const std::string &text);
// A new action begins: the old message goes, and the page's lists are read
// again before they are next drawn.
void pvs_mods_begin_action(LauncherModel *m);
// The provider's data changed (or may have) outside a page action: the
// Mods page reads its lists again before it next draws them.
void pvs_mods_rows_changed();
// Counts those changes (the page keeps the count its lists were read at).
uint64_t pvs_mods_rows_generation();
// The colour the status line is drawn in.
const float *pvs_mods_status_colour(const LauncherModel *m, const struct LauncherTheme *theme);
// The BIOS check after a mod change, when the model offers one.
void pvs_mods_bios_recheck(LauncherModel *m);

// ---- Folders and file URIs ----
bool pvs_page_mods_resource_is_folder(const ModResourceInfo &resource);
// True for a directory (links followed); folder_uri gets its file URI.
bool pvs_page_mods_check_folder(const char *path, std::string *folder_uri, std::string *error);
std::string pvs_page_mods_file_uri(const std::string &path);
// "Open folder": the checked folder through the launcher's open-in-shell
// hook; writes "%s opened." or "Could not open folder: %s".
void pvs_page_mods_open_folder(LauncherModel *m, const ModResourceInfo &resource);

// ---- Dialog requests ----
using PvsModDialogDone = std::function<void(const char *path)>;
struct PvsModDialogs {
    std::function<void(LauncherModel *m, const std::string &title, const std::vector<std::string> &patterns,
                       const std::string &description, PvsModDialogDone done)>
        open_file;
    std::function<void(LauncherModel *m, const std::string &title, PvsModDialogDone done)> select_folder;
};
// Replaces how the Mods page asks for files (tests answer the requests
// themselves); empty members restore the launcher's own dialog requests.
void pvs_page_mods_set_dialogs(PvsModDialogs dialogs);
// Open-file and select-folder requests of the Mods page.
void pvs_mods_open_file_request(LauncherModel *m, const std::string &title, const std::vector<std::string> &patterns,
                                const std::string &description, PvsModDialogDone done);
void pvs_mods_select_folder_request(LauncherModel *m, const std::string &title, PvsModDialogDone done);
// A text from a manifest made fit for a dialog: control characters removed.
std::string pvs_mods_dialog_text(const char *text);

// ---- Files of a feature ----
using PvsResourcePicked = std::function<void(const char *path, bool accepted)>;
void pvs_page_mods_pick_resource_path(LauncherModel *m, const char *package_id, const char *feature_id,
                                      const ModResourceInfo &resource, PvsResourcePicked then);
void pvs_page_mods_pick_missing_resource(LauncherModel *m, const char *package_id, const char *feature_id,
                                         int start_index);

// ---- Packages ----
// The Install button: an open-file request for a package file.
void pvs_page_mods_request_install(LauncherModel *m);
// The request's completion: installs the chosen package (null: cancelled).
void pvs_page_mods_install_completion(LauncherModel *m, const ModProviderTable *provider, const char *path);

// ---- Lobby mods ----
struct PvsRequiredFile {
    std::string package_id;
    std::string feature_id;
    std::string package_name;
    ModResourceInfo resource{};
};
std::vector<PvsRequiredFile> pvs_page_mods_lobby_file_needs(LauncherModel *m, const struct NetplayProvider *netplay);
// One feature's required, unsatisfied files appended to list (labels kept once).
void pvs_page_mods_list_feature_files(const ModProviderTable *p, const char *package_id, const char *feature_id,
                                      const char *package_name, std::vector<PvsRequiredFile> *list);
std::string pvs_page_mods_plan_names(LauncherModel *m, const char *plan);
// The names one "package/feature" entry contributes, appended once each.
void pvs_page_mods_plan_entry_name(const ModProviderTable *p, const std::string &entry,
                                   std::vector<std::string> *names);
#endif
