#!/usr/bin/env bash
# Fails when a test program's sources name a program of the build (quoted as
# hosttest::install_program takes it, "orvane_game", or at the end of a path,
# ".../orvane_game\"") that the test program's target does not depend on:
# building that test program alone would leave the program as an earlier
# build made it, and its tests would run old code and pass.
#   check_program_deps.sh <build folder> <list>
# Each line of the list: <test program> <its sources' folder> <the targets it
# depends on, separated by ';'>.
set -euo pipefail
build="$1"
list="$2"
programs="$(find "$build" -maxdepth 1 -type f -perm -u+x ! -name '*.so*' -printf '%f\n' | sort)"
missing=0
while read -r test sources deps; do
  [ -n "$test" ] || continue
  for program in $programs; do
    [ "$program" != "$test" ] || continue
    if grep -rqE --include='*.cpp' --include='*.c' --include='*.h' "[\"/]$program\"" "$sources"; then
      case ";$deps;" in
        *";$program;"*) ;;
        *)
          echo "$test starts $program but does not depend on it: add_dependencies($test $program)"
          missing=1
          ;;
      esac
    fi
  done
done <"$list"
[ "$missing" = 0 ] || exit 1
echo "every test program depends on the programs its tests start"
