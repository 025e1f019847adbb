#!/usr/bin/env bash
# Smoke test of the Windows setup program (not in CI): a silent install into a scratch Wine prefix,
# the installed fabricor.exe started under Xvfb, its main window awaited, a project created, the KNX
# window opened; screenshots go to build-windows/. Fails when a window does not appear, when the data
# folders are not in %APPDATA%\Fabricor, when the program wrote into Program Files, or when a question box
# of the program started in Italian does not say "Sì".
# Usage: smoke-gui.sh SETUP.exe   (display :${FABRICOR_WINDOWS_DISPLAY:-91})
set -euo pipefail
source "$(dirname "$0")/common.sh"
setup="$1"
out="$root/build-windows"
display=":${FABRICOR_WINDOWS_DISPLAY:-91}"
export WINEPREFIX="$out/wine-smoke" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  echo "smoke test FAILED: $*" >&2
  exit 1
}

note "Smoke test: silent install into $WINEPREFIX"
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wine "$(winepath -w "$setup")" /S >/dev/null 2>&1 || fail "the silent install"
wineserver -w
progdir="$WINEPREFIX/drive_c/Program Files/Fabricor"
[ -f "$progdir/fabricor.exe" ] || fail "no fabricor.exe in Program Files\\Fabricor"
[ -f "$progdir/uninstall.exe" ] || fail "no uninstaller"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Fabricor' /v DisplayName 2>/dev/null |
  grep -q Fabricor || fail "the uninstaller is not registered"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'Fabricor.lnk' | grep -q . ||
  fail "no Start-menu entry"

# The installed command-line tool compiles like the Linux one.
scratch="$out/smoke-projects"
rm -rf "$scratch" && mkdir -p "$scratch"
python3 "$root/scripts/windows/gen-projects.py" "$root/tests/fixtures/compiler/small" "$scratch" >/dev/null
if [ -x "$out/linux/bin/fabricor-cli" ]; then
  for p in "$scratch"/*/; do
    name="$(basename "$p")"
    "$out/linux/bin/fabricor-cli" compile "$p" --out "$scratch/out-linux/$name" >/dev/null
    wine "$progdir/fabricor-cli.exe" compile "$(winepath -w "$p")" --out "$(winepath -w "$scratch/out-win/$name")" \
      >/dev/null || fail "the installed fabricor-cli.exe on $name"
    cmp "$scratch/out-linux/$name/bank2.bin" "$scratch/out-win/$name/bank2.bin" || fail "$name compiles differently"
  done
fi

note "Smoke test: starting the installed fabricor.exe on display $display"
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
sleep 2
# A German keyboard has "ü" on a key of its own: xdotool then types "Büro Zürich" without remapping a spare
# key for it while Wine reads the keyboard (that race lost the "ü" on a busy machine).
setxkbmap de
wine "$progdir/fabricor.exe" >"$out/smoke-fabricor.log" 2>&1 &
app_pid=$!
wait_window() { # name pattern, seconds
  local i
  for i in $(seq $(($2 * 2))); do
    if xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep -q .; then
      xdotool search --onlyvisible --name "$1" | head -1
      return 0
    fi
    sleep 0.5
  done
  return 1
}
main_window="$(wait_window 'Configurator CFZ4R09' 90)" || { import -window root "$out/smoke-nowindow.png"; fail "no main window"; }
sleep 3
import -window root "$out/smoke-main.png"

# Wine names the user's folder after the Unix user; found rather than assumed ($USER may be unset).
appdata="$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -path '*AppData/Roaming/Fabricor' | head -1)"
[ -n "$appdata" ] || fail "no %APPDATA%\\Fabricor folder"
for folder in PROJECTS MASTER LANGUAGE; do
  [ -d "$appdata/$folder" ] || fail "no $folder in %APPDATA%\\Fabricor"
done
for folder in PROJECTS MASTER; do
  [ ! -e "$progdir/$folder" ] || fail "the program wrote $folder into Program Files"
done

# A new project: "New Configuration" (the main window's step buttons stand at fixed places: 170 x 36 at
# x 80, y 112 for it and y 244 for "KNX Access"); type a name, press Enter.
xdotool windowactivate --sync "$main_window" 2>/dev/null || true
xdotool mousemove --window "$main_window" 165 130 click 1
wait_window 'Create New Configuration' 20 >/dev/null || { import -window root "$out/smoke-new-missing.png"; fail "the new-configuration dialog did not appear"; }
sleep 1
xdotool type --delay 50 "Büro Zürich"
xdotool key Return
sleep 3
import -window root "$out/smoke-new-project.png"
[ -d "$appdata/PROJECTS/Büro Zürich" ] || fail "the new project was not created as \"Büro Zürich\" in %APPDATA%\\Fabricor\\PROJECTS"

# The KNX window.
xdotool mousemove --window "$main_window" 165 262 click 1
wait_window 'KNX Set Access' 30 >/dev/null || { import -window root "$out/smoke-knx-missing.png"; fail "the KNX window did not appear"; }
sleep 2
import -window root "$out/smoke-knx.png"

# Italian: the program starts again with Italiano as its saved language; the Options dialog's first
# language slot asks whether to change the language, in a box whose buttons are Qt's own: they must say
# "Sì" and "No" (Qt's translations shipped beside the program), not "Yes".
kill "$app_pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
app_pid=""
cat >"$appdata/Fabricor.xml" <<'XML'
<?xml version="1.0"?>
<Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>
XML
wine "$progdir/fabricor.exe" >"$out/smoke-fabricor-it.log" 2>&1 &
app_pid=$!
main_window="$(wait_window 'Configuratore CFZ4R09' 90)" || { import -window root "$out/smoke-it-nowindow.png"; fail "no Italian main window"; }
sleep 2
xdotool windowactivate --sync "$main_window" 2>/dev/null || true
# "Opzioni" is the 50 x 50 icon button at x 574, y 8.
xdotool mousemove --window "$main_window" 599 33 click 1
options="$(wait_window 'Opzioni software' 20)" || { import -window root "$out/smoke-it-options-missing.png"; fail "the Options dialog did not appear"; }
sleep 1
# The first slot's name: at x 80, y 56 of the language page, under the 60-pixel title and the tab bar (its
# text's middle stands about 141 pixels down the dialog under Wine's fonts).
xdotool mousemove --window "$options" 100 141 click 1
box=""
for i in $(seq 20); do
  box="$(xdotool search --onlyvisible --name 'Opzioni software' | grep -vx "$options" | head -1 || true)"
  [ -n "$box" ] && break
  sleep 0.5
done
sleep 1
import -window root "$out/smoke-it-question.png"
[ -n "$box" ] || fail "no question box after the language slot (see smoke-it-question.png)"
# Tesseract reads the box's grey text best enlarged, and each button alone without its frame: the two
# buttons stand in the right 170 pixels of the box's bottom strip.
import -window "$box" "$out/smoke-it-box.png"
convert "$out/smoke-it-box.png" -colorspace Gray -resize 300% "$out/smoke-it-box-3x.png"
convert "$out/smoke-it-box.png" -gravity south -crop x45+0+0 +repage -gravity east -crop 170x45+0+0 +repage +gravity \
  -crop 2x1@ +repage +adjoin "$out/smoke-it-button-%d.png"
question="$(tesseract "$out/smoke-it-box-3x.png" - 2>/dev/null || true)"
read_button() { # the button's image → its text on one line
  convert "$1" -shave 16x13 -resize 500% "${1%.png}-5x.png"
  tesseract "${1%.png}-5x.png" - --psm 7 2>/dev/null | tr -d '\n' || true
}
yes_button="$(read_button "$out/smoke-it-button-0.png")"
no_button="$(read_button "$out/smoke-it-button-1.png")"
grep -q "Cambiare la lingua" <<<"$question" || fail "the question box is not Italian (see smoke-it-box.png; read: $question)"
grep -qE '^[Ss][iì1l]$' <<<"$yes_button" ||
  fail "the question box's first button is not \"Sì\" (see smoke-it-box.png; read: \"$yes_button\")"
grep -qE '^No$' <<<"$no_button" || fail "the question box's second button is not \"No\" (read: \"$no_button\")"
xdotool key Escape
note "Smoke test passed; screenshots: $out/smoke-main.png, smoke-new-project.png, smoke-knx.png, smoke-it-question.png"
