// The NES runtime's keybinds.ini: four players' keys, the 3D-camera keys and
// the Zapper switches. A complete file is written only when none exists;
// every later change sets single lines, so the user's comments and the
// gamepad sections stay as they are.
#include "launcher/binds/console_binds.h"
#include "launcher/binds/binds_internal.h"
#include "launcher/binds/binds_lines.h"

#include "host/input/input.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <string>

using namespace pvsbinds;

namespace {

// These three counts size the tables below and bound the indexes that callers pass in, so a player
// outside 0 to 3, a button outside 0 to 7 or a camera key outside 0 to 11 must be refused before
// it reaches an array.
constexpr int kPlayers = 4;
constexpr int kButtons = 8;
constexpr int kCameraKeys = 12;

// A button's index here is the number callers pass, and the same index picks its default key and
// its slot in g_keys. A change of order must be made in kPlayerDefaults and kFileOrder too.
const char *const kButtonNames[kButtons] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int kPlayerDefaults[2][kButtons] = {
    {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_Z, SDL_SCANCODE_X,
     SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSLASH},
    {SDL_SCANCODE_W, SDL_SCANCODE_S, SDL_SCANCODE_A, SDL_SCANCODE_D, SDL_SCANCODE_K, SDL_SCANCODE_L,
     SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_RSHIFT}};
// Runs in step with kCameraDefaults: look_up at index 0 goes with keypad 8, and toggle at index 11
// goes with keypad 0.
const char *const kCameraNames[kCameraKeys] = {"look_up",  "look_down", "look_left",      "look_right",
                                               "roll_left", "roll_right", "zoom_in",     "zoom_out",
                                               "sprite_smaller", "sprite_larger", "reset", "toggle"};
const int kCameraDefaults[kCameraKeys] = {SDL_SCANCODE_KP_8,     SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_4,
                                          SDL_SCANCODE_KP_6,     SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_9,
                                          SDL_SCANCODE_KP_PLUS,  SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_1,
                                          SDL_SCANCODE_KP_3,     SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_0};

// A plain INI file: read under the rules its setter (pvs_binds_ini_set)
// writes by, so the line the runtime takes is the line that changes.
const ini_lines::Format &kFormat = kPlainIni;

// Scancodes as last read or set, with 0 for no key. The getters answer from these tables; the
// setters change them first and the file second, and a failed write fills them again from the
// file.
int g_keys[kPlayers][kButtons];
int g_camera[kCameraKeys];
// True for the camera keys that a read found a line for since the last defaults().
// pvs_binds_nes_load adds only the lines whose flag is still false, so a key the user has set is
// not overwritten.
bool g_camera_named[kCameraKeys];
int g_mouse = 1, g_crosshair = 1;
// Once this is true, ensure_loaded does nothing, even when it is called with a different path.
bool g_loaded = false;

void player_defaults(int p)
{
    // Only players 0 and 1 have a default row. The test on p keeps players 2 and 3 from reading
    // past kPlayerDefaults and leaves them unbound.
    for (int b = 0; b < kButtons; b++)
        g_keys[p][b] = p < 2 ? kPlayerDefaults[p][b] : 0;
}

void ensure_loaded(const char *path)
{
    if (!g_loaded)
        pvs_binds_nes_load(path);
}

// Players count from 0 in the code and from 1 in the file: player 0 is section player1, player 3
// is player4.
std::string section_of_player(int player) { return "player" + std::to_string(player + 1); }

bool set_line(const char *path, const std::string &section, const char *key, const std::string &value)
{
    return pvs_binds_ini_set(path, section.c_str(), key, value.c_str()) != 0;
}

void defaults()
{
    for (int p = 0; p < kPlayers; p++)
        player_defaults(p);
    for (int c = 0; c < kCameraKeys; c++) {
        g_camera[c] = kCameraDefaults[c];
        g_camera_named[c] = false;
    }
    g_mouse = g_crosshair = 1;
}

// After a line that could not be written: the tables as the file holds
// them, so the page shows what the runtime will read. Returns written.
int kept_or_read_back(const char *path, bool written)
{
    // defaults() has to come first, because the read only replaces what the file names. Without
    // it, a value that failed to reach the file would stay in the table whenever the file has no
    // line for that key.
    if (!written) {
        defaults();
        pvs_binds_nes_read(path);
    }
    return written ? 1 : 0;
}

bool on(const std::string &value)
{
    // Case is ignored, so TRUE and Yes count as on. Anything but these three words, an empty value
    // included, reads as off.
    std::string v = lower(cut(value, 15));
    return v == "true" || v == "1" || v == "yes";
}

} // namespace

extern "C" {

// Walks the lines once, with the current section as its state. The first line for a key wins, even
// when its section appears twice: with a = Z and later a = X in [player1], player 0 keeps Z.
// Nothing is reset here, so a key without a line keeps the value it had before the call.
void pvs_binds_nes_read(const char *path)
{
    enum { NONE, PLAYER, ZAPPER, CAMERA } section = NONE;
    int player = 0;
    // These flags last for one call: they block repeats within one file, yet let the next read
    // replace what this one stored.
    bool keys_given[kPlayers][kButtons] = {};
    bool camera_given[kCameraKeys] = {};
    bool mouse_given = false, crosshair_given = false;
    ini_lines::File file = pvs_binds_read_lines(path, kFormat);
    for (const ini_lines::Line &l : file.lines) {
        ini_lines::Parsed p = ini_lines::parse(l, kFormat);
        if (p.kind == ini_lines::Kind::Header) {
            // Each header first ends the section before it. Entries below a header that matches
            // none of the names here, such as [gamepad1], are then skipped by the NONE test.
            section = NONE;
            for (int q = 0; q < kPlayers; q++)
                if (ini_lines::same_section(p.name, section_of_player(q), kFormat)) {
                    section = PLAYER;
                    player = q;
                }
            if (ini_lines::same_section(p.name, "zapper", kFormat))
                section = ZAPPER;
            else if (ini_lines::same_section(p.name, "camera", kFormat))
                section = CAMERA;
            continue;
        }
        if (p.kind != ini_lines::Kind::Entry || section == NONE)
            continue;
        std::string key = lower(p.name);
        const std::string &value = p.value;
        if (section == ZAPPER) {
            if (key == "mouse" && !mouse_given) {
                g_mouse = on(value);
                mouse_given = true;
            } else if (key == "crosshair" && !crosshair_given) {
                g_crosshair = on(value);
                crosshair_given = true;
            }
        } else if (section == CAMERA) {
            for (int c = 0; c < kCameraKeys; c++)
                if (key == kCameraNames[c] && !camera_given[c]) {
                    g_camera[c] = keybinds_key_from_name(value.c_str());
                    // The key counts as given whatever its name turned into, so a later line for
                    // it is not used instead.
                    g_camera_named[c] = camera_given[c] = true;
                }
        } else {
            for (int b = 0; b < kButtons; b++)
                if (key == kButtonNames[b] && !keys_given[player][b]) {
                    g_keys[player][b] = keybinds_key_from_name(value.c_str());
                    keys_given[player][b] = true;
                }
        }
    }
}

// Builds the text from the current tables, so they must be filled first; pvs_binds_nes_load calls
// defaults() for that. Only players 0 and 1 get a section, and players 2 and 3 have no lines until
// a key of theirs is set.
int pvs_binds_nes_write_new(const char *path)
{
    std::string out = "# NES Controller Keybinds\n"
                      "# Edit key names to customize. Use SDL key names.\n"
                      "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                      "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n";
    // Indexes into kButtonNames that give the file its order: a, b, select, start, then up, down,
    // left, right. Only the layout depends on it, since the reader matches by name.
    static const int kFileOrder[kButtons] = {4, 5, 7, 6, 0, 1, 2, 3};
    for (int p = 0; p < 2; p++) {
        out += "[" + section_of_player(p) + "]\n";
        for (int b : kFileOrder)
            out += std::string(kButtonNames[b]) + " = " + scancode_name(g_keys[p][b]) + "\n";
        out += "\n";
    }
    out += "[zapper]\n"
           "# Mouse as the Zapper light gun (default on for Zapper games):\n"
           "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    out += std::string("mouse = ") + (g_mouse ? "true" : "false") + "\n";
    out += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    out += std::string("crosshair = ") + (g_crosshair ? "true" : "false") + "\n\n";
    out += "[camera]\n"
           "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
    for (int c = 0; c < kCameraKeys; c++)
        out += std::string(kCameraNames[c]) + " = " + scancode_name(g_camera[c]) + "\n";
    out += "\n";
    out += "# Gamepad bindings (SDL game-controller button names).\n"
           "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
           "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
           "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
           "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
           "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
    // Counts from 1, unlike the loop above, because p goes straight into the section name.
    for (int p = 1; p <= 2; p++)
        out += "[gamepad" + std::to_string(p) +
               "]\n"
               "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
               "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n";
    if (!ini_lines::write_text(path, out)) {
        std::fprintf(stderr, "[Binds] Could not write %s\n", path);
        return 0;
    }
    return 1;
}

void pvs_binds_nes_load(const char *path)
{
    defaults();
    if (ini_lines::read(path, kFormat).exists) {
        pvs_binds_nes_read(path);
        // Older files gain the camera lines they lack.
        for (int c = 0; c < kCameraKeys; c++)
            if (!g_camera_named[c])
                set_line(path, "camera", kCameraNames[c], scancode_name(g_camera[c]));
    } else {
        pvs_binds_nes_write_new(path);
    }
    // Set even when a write above failed: the tables are usable either way, and later calls do not
    // repeat the load.
    g_loaded = true;
}

int pvs_binds_nes_key_get(const char *path, int player, int button)
{
    // An unbound key is 0 as well, so the caller cannot tell a bad index from a key that is not
    // set.
    if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons)
        return 0;
    ensure_loaded(path);
    return g_keys[player][button];
}

int pvs_binds_nes_key_set(const char *path, int player, int button, int key)
{
    if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons)
        return 0;
    ensure_loaded(path);
    // The table is changed before the file. If the line cannot be written, kept_or_read_back drops
    // this value again and the call returns 0.
    g_keys[player][button] = key;
    bool written = set_line(path, section_of_player(player), kButtonNames[button], scancode_name(key));
    return kept_or_read_back(path, written);
}

int pvs_binds_nes_reset_player(const char *path, int player)
{
    if (player < 0 || player >= kPlayers)
        return 0;
    ensure_loaded(path);
    player_defaults(player);
    bool written = true;
    // set_line stands to the left of && so that all eight lines are tried even after one has
    // failed. The result is 1 only when every line was written; otherwise the tables are read back
    // and show whichever lines did get through.
    for (int b = 0; b < kButtons; b++)
        written = set_line(path, section_of_player(player), kButtonNames[b], scancode_name(g_keys[player][b])) &&
                  written;
    return kept_or_read_back(path, written);
}

int pvs_binds_nes_camera_key_get(const char *path, int camera_key)
{
    if (camera_key < 0 || camera_key >= kCameraKeys)
        return 0;
    ensure_loaded(path);
    return g_camera[camera_key];
}

int pvs_binds_nes_camera_key_set(const char *path, int camera_key, int key)
{
    if (camera_key < 0 || camera_key >= kCameraKeys)
        return 0;
    ensure_loaded(path);
    g_camera[camera_key] = key;
    return kept_or_read_back(path, set_line(path, "camera", kCameraNames[camera_key], scancode_name(key)));
}

int pvs_binds_nes_camera_reset(const char *path)
{
    ensure_loaded(path);
    bool written = true;
    // Same pattern as the player reset: each of the twelve lines is tried, and one failure is
    // enough to read the tables back.
    for (int c = 0; c < kCameraKeys; c++) {
        g_camera[c] = kCameraDefaults[c];
        written = set_line(path, "camera", kCameraNames[c], scancode_name(g_camera[c])) && written;
    }
    return kept_or_read_back(path, written);
}

void pvs_binds_nes_zapper_get(const char *path, int *mouse, int *crosshair)
{
    ensure_loaded(path);
    // Either pointer may be null when the caller wants only the other switch.
    if (mouse)
        *mouse = g_mouse;
    if (crosshair)
        *crosshair = g_crosshair;
}

int pvs_binds_nes_zapper_set(const char *path, int mouse, int crosshair)
{
    // Any nonzero argument becomes 1, so 5 is stored as 1 and written as true.
    g_mouse = mouse != 0;
    g_crosshair = crosshair != 0;
    bool written = set_line(path, "zapper", "mouse", g_mouse ? "true" : "false");
    written = set_line(path, "zapper", "crosshair", g_crosshair ? "true" : "false") && written;
    return kept_or_read_back(path, written);
}

int pvs_binds_nes_zapper_save(int mouse, int crosshair)
{
    return pvs_binds_nes_zapper_set(pvs_binds_binding_path("keybinds.ini"), mouse, crosshair);
}

} // extern "C"
