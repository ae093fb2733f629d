#!/usr/bin/env bash
# Runs the built program with command lines a user or a file manager gives it:
# help and version need no display and leave the settings alone; a package
# named on the line opens once the window is up (after the first-run
# question); a missing one gives the "Błąd pliku" box.
# Usage: command_line_run.sh HELIODEX MAKE_SAMPLE   (under an X server)
set -uo pipefail
heliodex="$1"
make_sample="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Titles of the windows of process $1. Other test programs share the X
# server and show boxes of their own: only this process's windows count.
windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null | awk '/^ +0x[0-9a-f]+ "/ {print $1}'); do
    xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" || continue
    xwininfo -id "$id" 2>/dev/null | grep -o '"[^"]*"'
  done
}
# wait_for SECONDS COMMAND...: true once COMMAND succeeds within the time.
wait_for() {
  local limit=$(($1 * 5)); shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
has_window() { windows "$1" | grep -qF "\"$2"; }
settings_hold() { grep -qF "\"last_report\": \"$2\"" "$1/.zeltrak/heliodex/viewer_config.json" 2>/dev/null; }

# Help and version: no display at all, and the settings folder never made.
for option in --help -h --version -v; do
  home="$work/home_info"
  mkdir -p "$home"
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" QT_QPA_PLATFORM=xcb "$heliodex" -style fusion "$option" 2>&1)"
  status=$?
  [ $status -eq 0 ] || fail "$option exits with $status"
  case "$option" in
    --help | -h) grep -q '^Użycie: heliodex \[PLIK.solpak\]' <<<"$out" || fail "$option prints: $out" ;;
    *) [ "$out" = "Heliodex 1.4.4" ] || fail "$option prints: $out" ;;
  esac
  [ -z "$(ls -A "$home")" ] || fail "$option touched the home folder: $(ls -A "$home")"
done
# A wrong line is refused before any window system is needed: with a display
# and without one, with and without the toolkit's own options around it.
for display in with without; do
  for line in "--nieznana" "-style fusion --nieznana -reverse"; do
    if [ $display = with ]; then
      out="$(HOME="$work/home_info" "$heliodex" $line 2>&1)"
    else
      out="$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home_info" QT_QPA_PLATFORM=xcb "$heliodex" $line 2>&1)"
    fi
    status=$?
    [ $status -eq 2 ] && grep -q '^heliodex: nieznana opcja --nieznana$' <<<"$out" &&
      grep -q '^Użycie: heliodex \[PLIK.solpak\]' <<<"$out" ||
      fail "'$line' $display a display gives $status: $out"
  done
done
[ -z "$(ls -A "$work/home_info")" ] || fail "a wrong line touched the home folder: $(ls -A "$work/home_info")"

"$make_sample" "$work/Farma demo.solpak" --tables 2 --cols 6 >/dev/null || fail "no sample package"
library="$work/library"
mkdir -p "$library"
settled_home() {
  mkdir -p "$1/.zeltrak/heliodex"
  printf '{"reports_folder": "%s"}' "$library" >"$1/.zeltrak/heliodex/viewer_config.json"
}

# First run: the library question comes before the package is opened.
home="$work/home_first"
mkdir -p "$home"
(cd "$work" && HOME="$home" exec "$heliodex" "Farma demo.solpak") &
pids+=($!)
if wait_for 60 has_window "${pids[-1]}" "Biblioteka raportów"; then
  sleep 1
  settings_hold "$home" "$work/Farma demo.solpak" && fail "the package opened before the first-run question was answered"
else
  fail "no first-run question: $(windows "${pids[-1]}" | tr '\n' ' ')"
fi
kill "${pids[-1]}" 2>/dev/null

# A package named by a relative path opens as the open dialog would open it:
# the settings remember its full path, and no failure box appears.
home="$work/home_open"
settled_home "$home"
(cd "$work" && HOME="$home" exec "$heliodex" "Farma demo.solpak") &
pids+=($!)
if wait_for 60 settings_hold "$home" "$work/Farma demo.solpak"; then
  sleep 1
  has_window "${pids[-1]}" "Błąd pliku" && fail "opening the package showed a failure box"
  has_window "${pids[-1]}" "Heliodex 1.4.4" || fail "no main window: $(windows "${pids[-1]}" | tr '\n' ' ')"
else
  fail "the package was not opened: $(cat "$home/.zeltrak/heliodex/viewer_config.json")"
fi
kill "${pids[-1]}" 2>/dev/null

# A missing package: the "Błąd pliku" box over the main window, nothing remembered.
home="$work/home_missing"
settled_home "$home"
HOME="$home" "$heliodex" "$work/brak.solpak" &
pids+=($!)
if wait_for 60 has_window "${pids[-1]}" "Błąd pliku"; then
  grep -q 'recent_reports' "$home/.zeltrak/heliodex/viewer_config.json" && fail "a missing package was remembered"
else
  fail "no failure box for a missing package: $(windows "${pids[-1]}" | tr '\n' ' ')"
fi
kill "${pids[-1]}" 2>/dev/null

# Measured from outside (the benchmarks): with HELIODEX_EXIT_AFTER_PAINT the
# program ends by itself after its first paint, or after the first paint of a
# package it opened, and prints its CPU time; the help never names it.
home="$work/home_measured"
settled_home "$home"
for package in "" "$work/Farma demo.solpak"; do
  args=()
  [ -n "$package" ] && args=("$package")
  out="$(HOME="$home" HELIODEX_EXIT_AFTER_PAINT=1 timeout 120 "$heliodex" "${args[@]}" 2>/dev/null)"
  status=$?
  [ $status -eq 0 ] && grep -qE '^cpu_ms=[0-9]+\.[0-9]+$' <<<"$out" || fail "measured run '$package' gives $status: $out"
done
settings_hold "$home" "$work/Farma demo.solpak" || fail "the measured run did not open the package before it ended"
HOME="$work/home_info" "$heliodex" --help 2>&1 | grep -q HELIODEX_ && fail "the help names an environment variable"

[ $failures -eq 0 ] && echo "command line: all cases passed"
exit $((failures > 0))
