/* Transfer Paks: which controller ports can carry one, and each port's
 * Game Boy cartridge, battery save and on/off state. */
#include "launcher/model_internal.h"
#include "launcher/rom_select.h"
#include "launcher/save_media.h"

/* Works out how many controller ports can carry a pak and edits the preferences kept for each. The
   setters, the toggle and the state query all pass valid_port first, which asks
   pvs_pak_port_count, so with a null model or a port past the count nothing changes and the state
   reads as off. Path edits call pvs_pak_probe last, once the new preferences are in place. */
int pvs_pak_port_count(const LauncherModel *m)
{
    if (!m)
        return 0;
    int ports = pvs_clamp(m->max_players, 1, LAUNCHER_MAX_PLAYERS);
    const ConsoleProfile *p = m->profile;
    if (p && p->disc_based && !m->prefs.multitap && ports > 2)
        ports = 2;
    /* Without tpak_per_player, pak_count is a further cap: 4 ports with a pak_count of 1 leave 1. */
    if (!(p && p->tpak_per_player) && ports > m->pak_count)
        ports = m->pak_count;
    return pvs_clamp(ports, 0, 4);
}

static int valid_port(const LauncherModel *m, int port)
{
    return m && port >= 0 && port < pvs_pak_port_count(m);
}

void pvs_tpak_cartridge_set(LauncherModel *m, int port, const char *path)
{
    if (!valid_port(m, port))
        return;
    pvs_copy_text(m->prefs.tpak_rom_path[port], sizeof m->prefs.tpak_rom_path[port], path);
    if (m->prefs.tpak_rom_path[port][0])
        m->prefs.tpak_state[port] = 1;
    pvs_pak_probe(m, port);
}

void pvs_tpak_save_set(LauncherModel *m, int port, const char *path)
{
    if (!valid_port(m, port))
        return;
    pvs_copy_text(m->prefs.tpak_save_path[port], sizeof m->prefs.tpak_save_path[port], path);
    pvs_pak_probe(m, port);
}

void pvs_tpak_clear_slot(LauncherModel *m, int port)
{
    if (!valid_port(m, port))
        return;
    m->prefs.tpak_rom_path[port][0] = '\0';
    m->prefs.tpak_save_path[port][0] = '\0';
    m->prefs.tpak_state[port] = 0;
    pvs_pak_probe(m, port);
}

int pvs_tpak_state(const LauncherModel *m, int port)
{
    if (!valid_port(m, port))
        return 0;
    int state = m->prefs.tpak_state[port];
    /* Positive is on, negative is off, and 0 follows the cartridge: on while a path is set. */
    return state > 0 || (state == 0 && m->prefs.tpak_rom_path[port][0]);
}

void pvs_tpak_enable_toggle(LauncherModel *m, int port)
{
    if (!valid_port(m, port))
        return;
    /* Off is stored as -1 because 0 would read as on again while a cartridge path is set. */
    m->prefs.tpak_state[port] = pvs_tpak_state(m, port) ? -1 : 1;
}
