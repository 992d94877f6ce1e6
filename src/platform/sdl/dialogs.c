#include "platform/sdl/dialogs.h"

#include <SDL3/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/sdl/message_text.h"

typedef struct DialogResult {
    SDL_AtomicInt done;
    int outcome;
    char *out;
    size_t size;
} DialogResult;

static void SDLCALL dialog_done(void *userdata, const char *const *files, int filter)
{
    (void)filter;
    DialogResult *r = (DialogResult *)userdata;
    if (!files) {
        fprintf(stderr, "[dialog] file dialog failed: %s\n", SDL_GetError());
        r->outcome = kPlatformDialog_Failed;
    } else if (!files[0] || !files[0][0]) {
        r->outcome = kPlatformDialog_Cancelled;
    } else if (strlen(files[0]) < r->size) {
        memcpy(r->out, files[0], strlen(files[0]) + 1);
        r->outcome = kPlatformDialog_Chosen;
    } else {
        fprintf(stderr, "[dialog] chosen path is too long (%zu bytes)\n", strlen(files[0]));
        r->outcome = kPlatformDialog_Failed;
    }
    SDL_SetAtomicInt(&r->done, 1);
}

int platform_file_dialog(int kind, const char *title, const PlatformFileFilter *filters, int count,
                         const char *location, char *out, size_t size)
{
    if (!out || !size)
        return kPlatformDialog_Failed;
    out[0] = 0;
    /* The dialog drivers deliver their answer through the event pump; without
     * a display the dialog program may still run, so a failed start is not
     * the end. */
    bool started = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    char cwd[4096];
    bool have_cwd = getcwd(cwd, sizeof cwd) != NULL;
    SDL_DialogFileFilter sdl_filters[8];
    if (count > 8)
        count = 8;
    if (count < 0 || !filters)
        count = 0;
    for (int i = 0; i < count; i++) {
        sdl_filters[i].name = filters[i].name;
        sdl_filters[i].pattern = filters[i].pattern;
    }
    DialogResult r;
    memset(&r, 0, sizeof r);
    r.out = out;
    r.size = size;
    r.outcome = kPlatformDialog_Failed;
    SDL_FileDialogType type = kind == kPlatformDialog_SaveFile ? SDL_FILEDIALOG_SAVEFILE
                              : kind == kPlatformDialog_Folder ? SDL_FILEDIALOG_OPENFOLDER
                                                               : SDL_FILEDIALOG_OPENFILE;
    SDL_PropertiesID props = SDL_CreateProperties();
    if (count > 0 && type != SDL_FILEDIALOG_OPENFOLDER) {
        SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, sdl_filters);
        SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, count);
    }
    SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);
    if (title)
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, title);
    if (location && location[0])
        SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, location);
    SDL_ShowFileDialogWithProperties(type, dialog_done, &r, props);
    while (!SDL_GetAtomicInt(&r.done)) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    SDL_DestroyProperties(props);
    if (have_cwd && chdir(cwd) != 0)
        fprintf(stderr, "[dialog] could not restore the working directory %s\n", cwd);
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return r.outcome;
}

bool platform_open_file_dialog(const char *title, const PlatformFileFilter *filters, int count, char *out,
                               size_t size)
{
    return platform_file_dialog(kPlatformDialog_OpenFile, title, filters, count, NULL, out, size) ==
           kPlatformDialog_Chosen;
}

bool platform_show_message_box(int kind, const char *title, const char *text)
{
    SDL_MessageBoxFlags flags = kind == kPlatformBox_Error     ? SDL_MESSAGEBOX_ERROR
                                : kind == kPlatformBox_Warning ? SDL_MESSAGEBOX_WARNING
                                                               : SDL_MESSAGEBOX_INFORMATION;
    char *wrapped = platform_wrapped_message(text);
    bool shown = SDL_ShowSimpleMessageBox(flags, title ? title : "", wrapped ? wrapped : text ? text : "", NULL);
    free(wrapped);
    return shown;
}

void platform_message_box(int kind, const char *title, const char *text)
{
    if (!platform_show_message_box(kind, title, text))
        fprintf(stderr, "[dialog] %s: %s\n", title ? title : "", text ? text : "");
}
