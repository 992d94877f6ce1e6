/* The table of environment switches and the call that reads them. Rows are
 * kept in byte order of their names (the lookup is a binary search); the
 * platform tests check the order, the README table and that every switch
 * name the sources use has a row. Texts go into a Markdown table: no '|',
 * no '<'. */
#include "platform/posix/env_switches.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads environment variables by name for the program and remembers the names that look like its
   own switches but have no row in a fixed table. A read goes through plat_env_switch, which tests
   the name's prefix, looks the name up, notes it if it is unlisted, and then asks getenv in either
   case. The table is constant and needs no lock; the list of unlisted names is shared by all
   threads and is touched only under its mutex. The value and default columns are text for people:
   nothing here parses a value or applies a default. */
static const EnvSwitch g_switches[] = {
    {"FALDER_DATA_HOME", "folder", "unset",
     "Toolchain pack cache in the folder's toolchains/cmake-clang-v1 (setup build)."},
    {"FALDER_TOOLCHAIN_CACHE", "folder", "unset", "First toolchain pack cache folder (setup build)."},
    {"FALDER_TOOLCHAIN_DIR", "folder", "unset",
     "Toolchain pack tried first; the setup build sets it for its children when it activates a pack."},
    {"ORVANE_APURAM_TRACE_FILE", "file path", "off",
     "Appends every frame's changed bytes of the 64 KB sound RAM to the file as JSON lines."},
    {"ORVANE_APU_BOOT_DIAG", "any value", "off",
     "Prints when the SPC700 first runs code outside the boot ROM after a reset: the sound-module and master clocks since the reset ([apu_boot] line)."},
    {"ORVANE_APU_PORT_DIAG", "any value", "off",
     "Prints the interpreter's reads and writes of the sound ports ($2140-$2143) as [apu_port] lines."},
    {"ORVANE_APU_TOUCH_CYCLES", "number", "256",
     "Scale of the sound-module pacing estimate between frames, in 256ths (256 = as measured)."},
    {"ORVANE_AUDIO_INTERP", "0, 1 or 2", "the number in audio_interpolation.txt in the working folder, else 0",
     "S-DSP voice interpolation: 0 the console's Gaussian, 1 cubic, 2 windowed sinc."},
    {"ORVANE_AUDIO_STATS", "1 or a file path", "off",
     "Audio queue statistics once a second: 1 on standard error, a path appends them to that file."},
    {"ORVANE_BUILD_DIR", "folder", "build in the project root",
     "Build folder of the code generator's rebuild (setup build)."},
    {"ORVANE_C2WATCH", "any value", "off",
     "Traces interpreted instructions at $C2FC40-$C2FF00 with the SDD-1 registers ([c2w] lines)."},
    {"ORVANE_COVERAGE_DIR", "folder", "$XDG_DATA_HOME/orvane-coverage, else ~/.local/share/orvane-coverage",
     "Base folder of the tier-2 coverage manifests and journals."},
    {"ORVANE_CRASH_TEST", "die, or any other text", "off",
     "Crash drill at the 120th main-loop pass: die ends through the fatal-error path, anything else faults."},
    {"ORVANE_CX4_ROM", "file path", "cx4.rom beside the executable", "Cx4 data ROM (3,072 bytes)."},
    {"ORVANE_CYC_WATCH", "hex range lo-hi", "off",
     "Prints the cycle accounting of every interpreted instruction in the range ([cyc] lines)."},
    {"ORVANE_DEBUG_PORT", "1..65535", "unset",
     "Checked only: an invalid value is reported at start; this build opens no debug port."},
    {"ORVANE_DMA_DEBUG", "any value", "off", "Prints the first writes of the DMA address registers."},
    {"ORVANE_DSP1_ROM", "file path", "dsp1b.rom, else dsp1.rom beside the executable",
     "DSP-1 firmware (8,192 bytes) of builds configured with -DORVANE_DSP1_IMPL=LLE."},
    {"ORVANE_DSP1_TIMING_TRACE", "1", "off", "Traces the DSP-1 interpreter's handshake timing ([dsp1-timing] lines)."},
    {"ORVANE_DSPOUT", "file path", "off",
     "Writes the S-DSP output as raw stereo 16-bit little-endian samples (32,040 Hz)."},
    {"ORVANE_DSPREG_TRACE_FILE", "file path", "off",
     "Appends every frame's changed S-DSP registers to the file as JSON lines."},
    {"ORVANE_DSP_SHADOW", "number", "0",
     "Non-zero attaches the S-DSP shadow, a floating-point re-synthesis of the voice mix that stands in for it "
     "while their loudness agrees."},
    {"ORVANE_DUMP_DIR", "folder", "the working folder", "Folder of the input script's dump files."},
    {"ORVANE_FILE_STEP_KILL", "n", "0 (never)",
     "Kills the process at the n-th step of a safe file replacement (crash-safety tests)."},
    {"ORVANE_FPS", "any value", "off", "Prints the guest frames per second every second ([fps] lines)."},
    {"ORVANE_FRAMEDUMP_END", "frame", "4294967295", "Last frame that --framedump writes."},
    {"ORVANE_FRAMEDUMP_PIXELS", "1", "off", "--framedump adds the presented picture of each frame."},
    {"ORVANE_FRAMEDUMP_START", "frame", "0", "First frame that --framedump writes."},
    {"ORVANE_FRAMEDUMP_VIDEO", "1", "off",
     "With ORVANE_FRAMEDUMP_PIXELS=1, --framedump adds video memory (VRAM and CGRAM)."},
    {"ORVANE_FRAME_BMP", "file path", "off",
     "Writes the presented frame as a BMP file every 60 presents, or once at ORVANE_FRAME_BMP_FRAME."},
    {"ORVANE_FRAME_BMP_DIR", "folder", "off",
     "Writes frame_NNNNNN.bmp into the folder from ORVANE_FRAME_BMP_START to _END every _STEP frames."},
    {"ORVANE_FRAME_BMP_END", "frame", "2147483647", "Last frame of ORVANE_FRAME_BMP_DIR."},
    {"ORVANE_FRAME_BMP_FRAME", "frame", "unset (every 60 presents)", "The one frame ORVANE_FRAME_BMP writes."},
    {"ORVANE_FRAME_BMP_START", "frame", "0", "First frame of ORVANE_FRAME_BMP_DIR."},
    {"ORVANE_FRAME_BMP_STEP", "frames", "60", "Frames between two pictures of ORVANE_FRAME_BMP_DIR."},
    {"ORVANE_FRAME_TIMING", "file path", "off",
     "Writes the per-frame timing CSV at exit (and records the host profile)."},
    {"ORVANE_HOST_PROFILE", "number", "0", "Non-zero logs the host's per-stage video timing at exit."},
    {"ORVANE_HOST_PROFILE_START_FRAME", "frame", "1", "First frame of the host profile."},
    {"ORVANE_IBRWATCH", "hex range lo-hi", "off", "Logs interpreter bridge runs that start in the range ([ibr] lines)."},
    {"ORVANE_IBRWATCH_FRAME", "frame", "every frame", "Limits ORVANE_IBRWATCH to one frame."},
    {"ORVANE_INGAME_LAUNCHER_SELFTEST", "frame", "off",
     "Opens the in-game launcher at the frame (titles that offer it) and takes a screenshot after it closes."},
    {"ORVANE_INGAME_LAUNCHER_SELFTEST_RESTART", "any value", "off",
     "PLAY in the in-game launcher restarts the program; both self-test switches are cleared for the restart."},
    {"ORVANE_INTERP_DTRACE", "any value", "off", "Traces changes of the direct-page register ([interp_d] lines)."},
    {"ORVANE_INTERP_NOAPU", "any value", "off", "The interpreter never catches up the sound module."},
    {"ORVANE_INTERP_OPCODE_HIST", "not 0", "off", "Times one interpreted instruction in 64, per opcode."},
    {"ORVANE_INTERP_PCTRACE", "n", "0 (off)", "Prints the program counter every n interpreted steps ([pctrace] lines)."},
    {"ORVANE_INTERP_STEP_CAP", "steps (at least 1000)", "2000000",
     "Steps one interpreter bridge run may take before it gives up."},
    {"ORVANE_INTERP_TRACE", "any value", "off",
     "Traces the interpreter bridge: give-ups, code run below $8000, COP and the last steps."},
    {"ORVANE_KEYMAP_DUMP", "any value", "off", "Prints the keyboard map of the host commands at start."},
    {"ORVANE_LAYER_MASK", "number", "0xFF",
     "Layers drawn: bit n allows background n+1 (bits 0-3), bit 4 the sprites."},
    {"ORVANE_LLE_APU_FLUSH_THRESH", "master clocks", "1024",
     "Master clocks the interpreter gathers before it catches up the sound module."},
    {"ORVANE_LLE_BOUNCE", "0", "on",
     "0 keeps the scheduler's interpreter runs from bouncing into recompiled bodies."},
    {"ORVANE_LLE_INTERP_TARGET", "hex address", "unset", "A call target that always runs in the interpreter."},
    {"ORVANE_LLE_INTERP_TARGET_FILE", "file path", "unset",
     "A file of call targets that always run in the interpreter, one hex address a line."},
    {"ORVANE_MMC_MAP", "not 0", "off", "Traces the SDD-1 memory-map lookups of traced pages."},
    {"ORVANE_MSU1", "base path, folder, or 1, on, auto, true", "off",
     "MSU-1 on: BASE.msu is the data file, BASE-N.pcm the tracks; a folder is narrowed to its most common track "
     "prefix; the keywords take the ROM's path without its extension. The mod runtime sets or removes it when it "
     "commits a plan."},
    {"ORVANE_NO_D9FF", "not 0", "off", "Switches off the fast-forward of the title's D9 wait loop."},
    {"ORVANE_NO_HANDOFF", "not 0", "off", "The setup build does not hand over to an already rebuilt game."},
    {"ORVANE_NO_LAUNCHER", "any non-empty value", "off", "Starts the game without the launcher."},
    {"ORVANE_NO_POLLGATE", "not 0", "off", "Switches off the interpreter bridge's poll gate."},
    {"ORVANE_NO_VBLANK_FF", "not 0", "off", "Switches off the fast-forward of vertical-blank wait loops."},
    {"ORVANE_OFFRAILS_STDERR", "not 0", "off",
     "Reports the first code fetch from work RAM or unmapped memory on standard error."},
    {"ORVANE_OSD_FPS", "number", "0 (the DisplayPerfInTitle setting decides)",
     "Non-zero shows the frame rate on screen."},
    {"ORVANE_OVERLAY_DUMP", "file path", "off", "Writes the save-state browser's first composed picture to the file."},
    {"ORVANE_OVERLAY_SELFTEST", "frame", "off",
     "Opens the save-state browser at the frame, presents it 30 times and closes it."},
    {"ORVANE_OVERLAY_SELFTEST_LOADAT", "frame", "off", "Loads the browser's selected slot at the frame."},
    {"ORVANE_OVERLAY_SELFTEST_PAD", "frame", "off",
     "Attaches a virtual gamepad that opens and closes the browser and rewind from the frame on."},
    {"ORVANE_OVERLAY_SELFTEST_SAVELOAD", "any value", "off", "The browser self-test saves into the slot, then loads it."},
    {"ORVANE_OVERLAY_SELFTEST_SAVEONLY", "any value", "off", "The browser self-test only saves into the slot."},
    {"ORVANE_PHASE_MS", "any value", "off",
     "Times the frame phases and samples the interpreted program counter."},
    {"ORVANE_PRESENT_LOG", "file path", "off",
     "Writes one CSV line per presented picture (present, frame, blend, CRC-32, luma)."},
    {"ORVANE_PROJECT_ROOT", "folder", "found from the executable's folder upwards",
     "Project root of code generation (setup build)."},
    {"ORVANE_REGWRITE_DIAG", "any value", "off",
     "Prints every interpreted write of the registers $2100-$42FF ([regwrite] lines)."},
    {"ORVANE_REG_TRACE", "not 0", "off", "Traces the first writes of $4200 and of the DMA enable registers."},
    {"ORVANE_REWIND", "0", "on (the Rewind setting decides)", "0 switches rewind off."},
    {"ORVANE_REWIND_DEPTH", "4..240", "the setting, else 60", "Snapshots the rewind ring keeps."},
    {"ORVANE_REWIND_DUMP", "file path", "off", "Writes the rewind filmstrip's first composed picture to the file."},
    {"ORVANE_REWIND_INTERVAL", "1..60", "the setting, else 6", "Frames between two rewind snapshots."},
    {"ORVANE_RUNAHEAD", "0..4", "the RunAhead setting", "Run-ahead frames."},
    {"ORVANE_RUN_FRAMES", "n", "0 (no limit)", "Ends the program after n guest frames."},
    {"ORVANE_SCREENSHOT", "file path", "off", "Writes one PPM screenshot at ORVANE_SCREENSHOT_FRAME."},
    {"ORVANE_SCREENSHOT_DIR", "folder", "off",
     "Writes every presented picture from ORVANE_SCREENSHOT_FROM to _TO as PPM files, with presents.csv."},
    {"ORVANE_SCREENSHOT_FRAME", "frame", "1", "Frame of ORVANE_SCREENSHOT."},
    {"ORVANE_SCREENSHOT_FROM", "frame", "0", "First frame of ORVANE_SCREENSHOT_DIR and ORVANE_PRESENT_LOG."},
    {"ORVANE_SCREENSHOT_TO", "frame", "2147483647", "Last frame of ORVANE_SCREENSHOT_DIR and ORVANE_PRESENT_LOG."},
    {"ORVANE_SDD1_DEBUG", "any value", "off", "Traces SDD-1 decompression."},
    {"ORVANE_SETUP_HANDOFF", "not 0", "off",
     "Marks a game the setup build started; it does not hand over again (the setup build sets it)."},
    {"ORVANE_SPC_TRACE", "any value", "off",
     "Keeps the SPC700's recent instructions and prints them when it halts ([spc] lines)."},
    {"ORVANE_STACK_CAP_ABORT", "any value", "off",
     "Aborts with the call stack when the recompiled call stack is full."},
    {"ORVANE_STATE_TRACE", "file path", "off", "Writes one CSV line of the machine state per frame."},
    {"ORVANE_STATE_TRACE_START_FRAME", "frame", "1", "First frame of ORVANE_STATE_TRACE."},
    {"ORVANE_TIER2", "as ORVANE_TIER2_CAPTURE", "unset", "Older name of ORVANE_TIER2_CAPTURE, read when that is unset."},
    {"ORVANE_TIER2_CAPTURE", "1, true, on, yes or 0, false, off, no", "the title's default, the mod or config.ini",
     "Tier-2 coverage capture on or off; only --coverage-capture on the command line overrides it."},
    {"ORVANE_TIER2_JOURNAL", "file path, or 0", "the manifest path ending .jsonl",
     "Path of the coverage journal; a path also switches capture on."},
    {"ORVANE_TIER2_MANIFEST", "file path", "TITLE/CAPTURE_ID.json in the coverage folder",
     "Path of the coverage manifest."},
    {"ORVANE_TIER2_VERBOSE", "not 0", "off", "Logs every coverage manifest export."},
    {"ORVANE_TOOLCHAIN_SERVICE", "http or https address ending in /", "https://api.github.com/",
     "Release service the setup build asks for the latest toolchain pack."},
    {"ORVANE_TRAP_BADPB", "any value", "off",
     "Stops with a report when interpreted code runs in a bank that no cartridge code backs."},
    {"ORVANE_UPDATE_FAILED", "text", "unset",
     "Set by the update script when it starts the game again after a failed update: the reason, shown once; that start checks for no update."},
    {"ORVANE_VFF_LOG", "not 0", "off", "Logs the vertical-blank wait fast-forwards."},
    {"ORVANE_VOLUME_DEMO", "frame", "off",
     "At that frame, once, lowers the volume one step (5, not below 0) as the volume-down key does."},
    {"ORVANE_WLOG", "file path", "off",
     "Call write log: the writes of recompiled calls whose names begin with ORVANE_WLOG_FUNC_PREFIX."},
    {"ORVANE_WLOG_ADDR", "lo:hi:path (hex addresses)", "off",
     "Logs every CPU write to the address range into the file."},
    {"ORVANE_WLOG_ADDR_CAP", "lines", "2000000", "Lines ORVANE_WLOG_ADDR writes at most."},
    {"ORVANE_WLOG_ADDR_HALT", "offset:minimum (hex)", "off",
     "Ends the program with status 42 when the work-RAM byte at the offset is written with at least the minimum."},
    {"ORVANE_WLOG_FUNC_PREFIX", "text", "vram_payload_handler_M", "Name prefix of the calls ORVANE_WLOG logs."},
    {"ORVANE_WLOG_MAXCALLS", "n", "3", "Calls ORVANE_WLOG logs."},
    {"ORVANE_WLOG_STATE", "any value", "off",
     "Adds the CPU registers and direct-page values to each ORVANE_WLOG_ADDR line."},
    {"ORVANE_WRAM_TRACE_FILE", "file path", "off",
     "Appends every frame's changed bytes of the first 8 KB of work RAM to the file as JSON lines."},
    {"ORVANE_WS_OBJ_EDGE_CLIP", "0", "on", "0 switches off the sprite edge rule in the widescreen margins."},
    {"ORVANE_XCE_TRACE", "any value", "off", "Traces interpreted XCE instructions ([xce] lines)."},
    {"ORVANE_YIELD_DIAG", "any value", "off", "Traces the scheduler's yield checks ([yield_diag] lines)."},
    {"ORVANE_YIELD_STACK_DIAG", "not 0", "off", "Traces yield unwinds after frame 5389 ([yield_stack] lines)."},
    {"PAVISE_PICKER_SELFTEST", "not 0 or false", "off",
     "Runs the native file picker self-test instead of the launcher ([picker-selftest] lines)."},
    {"PSX_LAUNCHER_BOOT_TIMING", "not 0", "unset (WRQ_BOOT_TIMING decides)",
     "Launcher boot-timing marks; read before WRQ_BOOT_TIMING."},
    {"RECOMP_APPIMAGE_PATH", "file path", "unset", "The built-in file browser starts in this file's folder."},
    {"RECOMP_DISC_HINT", "file path", "unset", "Start file of the game-file picker while no file is chosen."},
    {"RECOMP_NETPLAY_LAUNCH", "file path", "unset",
     "Netplay match record handed to the launcher; cleared once read."},
    {"SNES_MULTITAP", "port1, port2, both or off", "off", "Multitap in controller port 1, port 2 or both."},
    {"WRQ_BOOT_TIMING", "not 0", "off", "Prints the launcher's boot-timing marks ([boot-timing] lines)."},
    {"WRQ_FORCE_SCALE", "number above 1, at most 4", "the display's scale", "Display scale of the launcher."},
    {"WRQ_FORCE_USABLE_BOUNDS", "WIDTHxHEIGHT", "the display's usable area",
     "Usable screen area the launcher window is fitted into."},
    {"WRQ_NAV_ALWAYS", "1", "off", "Keeps the launcher's keyboard navigation cursor visible."},
    {"WRQ_SCRIPT", "commands separated by ;", "unset",
     "Launcher test script: size, click, press, hover, key, text, wait, shot, view, quit and more, one a frame."},
    {"WRQ_SMOKE_FRAMES", "n", "0 (never)", "Closes the launcher after n frames."},
    {"WRQ_TEST_HIDDEN", "any non-empty value", "off", "With WRQ_SCRIPT, the launcher window stays hidden."},
};

/* Gives callers the whole table for walking in row order. The rows are static and constant, so the
   pointer stays good for the life of the process and is not to be freed. */
const EnvSwitch *plat_env_switch_table(size_t *count)
{
    /* count may be NULL for a caller that wants only the pointer. The number comes from the
       array's own size, so a row added or removed needs no second edit; there is no end-marker
       row, so a walk has to stop at this count. */
    if (count)
        *count = sizeof g_switches / sizeof g_switches[0];
    return g_switches;
}

/* The order test for the binary search. bsearch hands over the key first and the table element
   second, and the two have different types here: a plain string and a whole row. It would
   therefore not do as a qsort comparison, where both arguments are rows. */
static int compare_row(const void *key, const void *row)
{
    /* strcmp sets the order the rows must follow, and in it '_' (0x5F) comes after digits and
       capital letters. So ORVANE_FRAMEDUMP_VIDEO stands before ORVANE_FRAME_BMP ('D' is 0x44), and
       a name that is the beginning of another, as ORVANE_REWIND is of ORVANE_REWIND_DEPTH, comes
       first. A row placed by an editor's sort that ignores case or punctuation can become
       impossible to find. */
    return strcmp((const char *)key, ((const EnvSwitch *)row)->name);
}

/* Finds the row of one exact, case-sensitive name, or returns NULL when there is none. It looks
   only at the table, so a result says that the switch is known, not that it is set in the
   environment. */
const EnvSwitch *plat_env_switch_row(const char *name)
{
    /* NULL has to be caught here, because the comparison passes the key straight to strcmp, which
       needs a real string. */
    if (!name)
        return NULL;
    /* bsearch takes the order on trust: with a row out of place it reports no error but may miss
       that row or others near it. A missed row makes plat_env_switch list a valid switch as
       unlisted, though its value is still returned. */
    return (const EnvSwitch *)bsearch(name, g_switches, sizeof g_switches / sizeof g_switches[0],
                                      sizeof g_switches[0], compare_row);
}

/* Bounds of the unlisted-name list: 16 different names, each of at most 63 characters and a
   terminating zero. With fixed bounds the list needs no allocation, and a read cannot fail because
   of it. */
enum { UNLISTED_MAX = 16, UNLISTED_NAME = 64 };
/* Guards both g_unlisted and g_unlisted_count, since switches may be read on several threads at
   once. The static initializer makes it usable before any setup call has run. */
static pthread_mutex_t g_unlisted_lock = PTHREAD_MUTEX_INITIALIZER;
/* Names are copied in rather than kept as pointers, so a caller may pass a name from a buffer that
   it reuses afterwards. */
static char g_unlisted[UNLISTED_MAX][UNLISTED_NAME];
/* Number of filled slots and also the index of the next free one: slots 0 to g_unlisted_count - 1
   hold names, in the order in which they were first asked for. */
static size_t g_unlisted_count;

/* Adds a name once, however often it is read. The caller has already found that it belongs to the
   program's families and has no row; neither is tested again here. */
static void note_unlisted(const char *name)
{
    /* The search and the append stay under one hold of the lock. Were it released between them,
       two threads reading the same new name could both miss it and store it twice. */
    pthread_mutex_lock(&g_unlisted_lock);
    int known = 0;
    /* Only the first 63 characters are compared, because that is all a slot keeps. A longer name
       thus still matches its own shortened copy on the next read; the price is that two long names
       that agree in their first 63 characters count as one. */
    for (size_t i = 0; i < g_unlisted_count && !known; i++)
        known = strncmp(g_unlisted[i], name, UNLISTED_NAME - 1) == 0;
    /* Once 16 names are held, a further new one is dropped without a sign, and the earlier ones
       stay. The index is taken before the count goes up: with 3 names held, the text goes into
       slot 3 and the count becomes 4. snprintf cuts a long name to fit and always ends it with a
       zero; the "%s" keeps a percent sign in a name from being read as a format. */
    if (!known && g_unlisted_count < UNLISTED_MAX)
        snprintf(g_unlisted[g_unlisted_count++], UNLISTED_NAME, "%s", name);
    pthread_mutex_unlock(&g_unlisted_lock);
}

/* Tells by prefix alone whether a name is one of the program's own, listed or not. This keeps
   ordinary variables such as HOME out of the unlisted list when they are read through
   plat_env_switch. */
int plat_env_switch_family(const char *name)
{
    /* Each name in the table begins with one of these. A row with a new prefix would be found
       without an entry here, but a misspelt name of that family would then go unnoticed. The last
       entry is a whole switch name, and being matched as a prefix it also covers longer names that
       begin with it. */
    static const char *const prefixes[] = {"ORVANE_", "WRQ_", "FALDER_", "RECOMP_", "PAVISE_", "PSX_LAUNCHER_",
                                           "SNES_MULTITAP"};
    /* A NULL name fails the loop condition at once and gives 0. strncmp stops at the end of a name
       shorter than the prefix, so "WRQ" does not match "WRQ_" and nothing past its end is read. */
    for (size_t i = 0; name && i < sizeof prefixes / sizeof prefixes[0]; i++)
        if (strncmp(name, prefixes[i], strlen(prefixes[i])) == 0)
            return 1;
    return 0;
}

/* Returns the variable's value as text, or NULL when it is unset; a variable set to nothing gives
   an empty string, which is not NULL. The text belongs to the environment: the caller neither
   frees nor changes it, and copies it if it must outlast a later change of that variable. */
const char *plat_env_switch(const char *name)
{
    if (!name)
        return NULL;
    /* The cheap prefix test comes first, so foreign names skip the table search. The name is noted
       before its value is known, so an unlisted switch is recorded even when it is unset.
       ORVANE_EXAMPLE, for instance, passes the family test, has no row, is noted, and is then read
       like any other. */
    if (plat_env_switch_family(name) && !plat_env_switch_row(name))
        note_unlisted(name);
    return getenv(name);
}

/* Lets a caller list the noted names by counting i up from 0 until NULL comes back. The result
   points into the static list and is not to be freed. */
const char *plat_env_unlisted_read(size_t i)
{
    pthread_mutex_lock(&g_unlisted_lock);
    /* The count is read under the lock that note_unlisted holds while it writes, so an index below
       it names a slot whose text is complete. An index at or past the count gives NULL, for an
       empty list already at 0. */
    const char *name = i < g_unlisted_count ? g_unlisted[i] : NULL;
    pthread_mutex_unlock(&g_unlisted_lock);
    return name;
}

/* Starts the list afresh, so that names read from here on are noted again, including those it held
   before. */
void plat_env_unlisted_clear(void)
{
    pthread_mutex_lock(&g_unlisted_lock);
    /* Resetting the count is enough: the old texts stay in their slots but can no longer be
       reached by index, and later names overwrite them from slot 0 on. A pointer obtained earlier
       from plat_env_unlisted_read then shows the new name, so a caller finishes with such pointers
       before clearing. */
    g_unlisted_count = 0;
    pthread_mutex_unlock(&g_unlisted_lock);
}
