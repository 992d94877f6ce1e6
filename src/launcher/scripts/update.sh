#!/bin/sh
# Installs a release archive over an installation: waits for the game to
# end, downloads the archive, checks its SHA-256 before anything is unpacked,
# backs up the saves, copies the new files over the installation keeping the
# settings and saves, and starts the setup program. Every line it prints also
# goes to update.log in the installation. When a step fails, the game named
# by the sixth argument starts again and shows the failure.
#
# Usage: update.sh ROOT URL SHA256 PID VERSION [GAME]
root=$1
url=$2
sha=$3
wait_pid=$4
version=$5
game=${6-}
here=$(cd "$(dirname "$0")" && pwd -P)
work="$here/work"
log="$root/update.log"
backup=
before=
installed=
# A download that receives nothing for this many seconds ends (README).
stall_seconds=20

touch -- "$log" 2>/dev/null || log=/dev/null

say() {
    printf '%s\n' "$1"
    printf '%s\n' "$1" >>"$log"
}

say_colour() {
    if [ -t 1 ]; then
        printf '\033[%sm%s\033[0m\n' "$1" "$2"
    else
        printf '%s\n' "$2"
    fi
    printf '%s\n' "$2" >>"$log"
}

# Removes the work folder and this script's own private folder, nothing else.
clean_up() {
    case "$here" in
    */orvane-update-*)
        rm -rf -- "$here/work"
        rm -f -- "$here/update.sh"
        rmdir -- "$here" 2>/dev/null
        ;;
    esac
}

# Starts the game that was updated again, in its own folder, with the
# failure for it to show.
restart_game() {
    case "$wait_pid" in
    '' | *[!0-9]*) ;;
    *)
        while [ "$wait_pid" -gt 1 ] && running "$wait_pid"; do
            sleep 0.2
        done
        ;;
    esac
    if [ -n "$game" ] && [ -x "$game" ]; then
        (cd "$(dirname -- "$game")" && ORVANE_UPDATE_FAILED=$1 exec "$game" </dev/null) &
    fi
}

fail() {
    say ""
    say_colour 31 "Update failed: $1"
    if [ "$installed" = all ]; then
        reason="$1; the files of $version were installed, your saves and settings were kept"
        say "The files of $version were installed (your saves and settings were kept); the failed step came after."
    elif [ "$installed" = some ]; then
        reason="$1; some files of $version may have been installed, your saves and settings were kept"
        say "Some files of $version may have been installed before the copy failed; your saves and settings were kept."
    else
        reason="$1; nothing was installed"
        say "Your game, saves and settings were not changed by the failed step."
    fi
    if [ -n "$backup" ]; then
        say "A copy of your saves is in $backup"
    fi
    clean_up
    restart_game "$reason"
    if [ -t 0 ] && [ -t 1 ]; then
        printf 'Press Enter to close'
        read -r _answer
    fi
    exit 1
}

# The first line of a file without surrounding blanks; empty when missing.
first_line() {
    if [ -f "$1" ]; then
        sed -n '1{s/^[[:space:]]*//;s/[[:space:]]*$//;p;}' "$1" 2>/dev/null
    fi
}

# True while the process runs; one that has ended but was not yet collected
# by its parent (state Z) counts as ended.
running() {
    kill -0 "$1" 2>/dev/null || return 1
    state=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)
    [ "$state" != "Z" ]
}

# Every save file under build/saves with its SHA-256, sorted.
fingerprint() {
    (cd "$root/build/saves" 2>/dev/null && find . -type f -exec sha256sum {} + 2>/dev/null | LC_ALL=C sort)
}

if [ -t 1 ]; then
    printf '\033]0;%s\007' "Quorvex Recomp - updating to $version"
fi

# 1. Wait for the game to end.
say "Quorvex Recomp update to $version"
case "$version" in
'' | *[!0-9A-Za-z._-]* | *..*) fail "the version name is not usable" ;;
esac
case "$wait_pid" in
'' | *[!0-9]*) fail "the process id is not a number" ;;
esac
while [ "$wait_pid" -gt 1 ] && running "$wait_pid"; do
    sleep 0.2
done

# 2. Work folder.
rm -rf -- "$work"
mkdir -p -- "$work" || fail "the work folder could not be made"

# 3. Download and check.
if ! printf '%s' "$sha" | grep -Eq '^[0-9a-f]{64}$'; then
    fail "the release publishes no SHA-256 for the archive"
fi
say "Downloading $url"
zip="$work/update.zip"
curl -L --fail -sS --connect-timeout "$stall_seconds" --speed-limit 1 --speed-time "$stall_seconds" \
    -o "$zip" "$url" >>"$log" 2>&1
rc=$?
if [ "$rc" -eq 28 ]; then
    fail "the download stalled: nothing arrived for $stall_seconds seconds"
fi
[ "$rc" -eq 0 ] || fail "download failed (curl exit $rc)"
got=$(sha256sum "$zip" | cut -c1-64)
[ "$got" = "$sha" ] || fail "the archive does not match its published SHA-256 (got $got)"

# 4. Unpack: no absolute or parent paths, no links.
say "Extracting..."
unzip -Z1 "$zip" >"$work/names" 2>>"$log" || fail "the update package cannot be read"
if grep -Eq '(^/|\\|(^|/)\.\.(/|$))' "$work/names"; then
    fail "the update package holds an unsafe path"
fi
mkdir -p -- "$work/x" || fail "the work folder could not be made"
unzip -q -o "$zip" -d "$work/x" >>"$log" 2>&1 || fail "the update package could not be extracted"
if [ -n "$(find "$work/x" -type l)" ]; then
    fail "the update package holds a link"
fi
new=
for entry in "$work/x"/*; do
    if [ -d "$entry" ]; then
        new=$entry
        break
    fi
done
[ -n "$new" ] || fail "the update package is empty"

# Modes: what the archive says of them is not to be trusted (one made
# without Unix modes unpacks its files private, one made on a FAT-like disk
# marks every file executable). Every folder is 0755. A file that replaces a
# program of the installation keeps that program's mode; any other file is a
# program when it starts with "#!" or the ELF mark (0755), else a plain file
# (0644). The setup program must be a program before anything is replaced.
find "$new" -type d -exec chmod 755 {} \; 2>>"$log" || fail "the mode of a folder could not be set"
(cd "$new" && find . -type f) >"$work/files" 2>>"$log" || fail "the update package cannot be read"
elf=$(printf '\177ELF')
while IFS= read -r f; do
    if [ -f "$root/$f" ] && [ -x "$root/$f" ]; then
        chmod --reference="$root/$f" -- "$new/$f" 2>>"$log" || fail "the mode of $f could not be kept"
        continue
    fi
    start=$(head -c 4 -- "$new/$f" 2>>"$log" | tr -d '\000')
    case "$start" in
    '#!'* | "$elf") mode=755 ;;
    *) mode=644 ;;
    esac
    chmod "$mode" -- "$new/$f" 2>>"$log" || fail "the mode of $f could not be set"
done <"$work/files"
if [ -e "$new/orvane" ] && { [ ! -f "$new/orvane" ] || [ ! -x "$new/orvane" ]; }; then
    fail "the setup program orvane in the update package is not a program"
fi

# 5. Back up the saves.
if [ -d "$root/build/saves" ]; then
    target="$root/save-backups/$(date +%Y-%m-%d_%H%M%S)_before_$version"
    mkdir -p -- "$target" && cp -a -- "$root/build/saves/." "$target/" >>"$log" 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "the save backup failed (cp exit $rc)"
    backup=$target
    say "Backing up your saves and save states to $backup"
    before=$(fingerprint)
fi

# 6. Copy the new release over the installation, keeping settings and saves.
say "Installing (saves, save states and settings are kept)..."
tar -C "$new" -cf "$work/payload.tar" --exclude=config.ini --exclude=keybinds.ini --exclude=rom.cfg \
    --exclude=update.ini --exclude='*.srm' --exclude='*.sav' --exclude='*.thumb' --exclude='*.bak' \
    --exclude='*.state' --exclude=saves --exclude=save-backups . >>"$log" 2>&1
rc=$?
if [ "$rc" -eq 0 ]; then
    installed=some
    # The modes set above, whatever the umask; the folders already in the
    # installation keep theirs.
    tar -C "$root" -xpf "$work/payload.tar" --no-same-owner --no-overwrite-dir >>"$log" 2>&1
    rc=$?
fi
[ "$rc" -eq 0 ] || fail "copy failed (tar exit $rc)"
installed=all

# 7. Saves changed during the copy come back from the backup.
if [ -n "$backup" ] && [ "$(fingerprint)" != "$before" ]; then
    cp -a -- "$backup/." "$root/build/saves/" >>"$log" 2>&1 || fail "the saves could not be restored from $backup"
    say_colour 33 "Your saves were changed during the copy and have been restored from the backup."
fi

# 8. Keep the ROM the rebuilt game used.
current=$(first_line "$root/rom.cfg")
if [ -z "$current" ] || [ ! -f "$current" ]; then
    built=$(first_line "$root/build/rom.cfg")
    if [ -n "$built" ] && [ -f "$built" ]; then
        # A new file of its own (mktemp makes it exclusively), never written
        # through a link or a file already at a fixed name.
        cfg_tmp=$(mktemp "$root/rom.cfg.XXXXXX") && { printf '%s' "$built" >"$cfg_tmp" && mv -f -- "$cfg_tmp" "$root/rom.cfg"; } ||
            { [ -z "$cfg_tmp" ] || rm -f -- "$cfg_tmp"; fail "rom.cfg could not be written"; }
        say "Keeping your ROM: $built"
    fi
fi

# 9. The setup program becomes the newest build and opens.
setup="$root/orvane"
[ -x "$setup" ] || fail "the setup program $setup is missing"
touch -c -- "$setup"
clean_up
say ""
say "Done. The setup window opens next: press Generate & rebuild to build the new version."
(cd "$root" && exec "$setup" </dev/null) &
if [ -t 1 ]; then
    sleep 4
fi
exit 0
