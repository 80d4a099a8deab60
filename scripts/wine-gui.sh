#!/usr/bin/env bash
# Runs Windows programs under Wine on a screen of their own, as the GUI and
# end-to-end tests of the Windows program see them: an Xvfb server, the
# openbox window manager on it, and a Wine prefix with the X11 graphics driver
# and the fonts of fonts-wine, so that "MS Sans Serif" and "Tahoma" are the
# faces asked for. Every session gets its own X display, its own copy of the
# prefix and its own wineserver, so sessions run side by side; all of it is
# stopped and removed when the session ends, also when it fails or is killed.
#
#   wine-gui.sh [options] PROGRAM.exe [ARGS...]   one program, until it ends
#   wine-gui.sh [options] -- COMMAND [ARGS...]    a test inside the session: it
#                                                 starts its programs with `wine`
#   wine-gui.sh --prepare                         only make the cached prefix
#
# Options:
#   --desktop        Wine's virtual desktop (1024x768, one X window that holds
#                    every Windows window; the notification area's balloons
#                    appear in it without taking the focus)
#   --no-wm          no window manager: the X server alone
#   --setupapi DLL   the stand-in SetupApi.dll of tests/wine for the session's
#                    programs: WINEDLLOVERRIDES gets "setupapi=n,b", and Wine
#                    takes the DLL from the program's own folder. PROGRAM.exe's
#                    folder gets a copy for the run; a COMMAND puts
#                    $DDSDIAL_SETUPAPI_DLL beside the programs it starts itself
#   --com N=TARGET   the session prefix's dosdevices/comN as a link to TARGET
#                    (repeatable); ddssim --link "$WINEPREFIX/dosdevices/comN"
#                    plugs and unplugs such a link while the session runs
#   --pty-modem DIR  preload the modem-line library that tests/wine builds into
#                    DIR (a Windows build's tests/wine/host), for COM ports that
#                    are pseudo-terminals
#   --screen WxHxD   the X screen (default 1280x1024x24)
#   --keep           leave the session folder (prefix, X and Wine logs) behind
#
# Inside the session: DISPLAY, WINEPREFIX (the session's copy), WINEARCH,
# WINEDEBUG, WINEDLLOVERRIDES, DDSDIAL_WINE_SESSION (the session folder, for
# screenshots and logs), and with the options above DDSDIAL_SETUPAPI_DLL and
# LD_PRELOAD. The first line on standard error says which display and prefix
# the session has. The exit status is PROGRAM's or COMMAND's.
#
# The prefix is made once (build/wine-gui, about 20 s) and only copied after
# that: its libraries and fonts are shared with each copy through hard links,
# everything Wine or a program may write is a copy of its own.
set -euo pipefail
script=$(realpath "$0")
root=$(cd "$(dirname "$script")/.." && pwd)
template=$root/build/wine-gui
sessions=$root/build/wine-gui-sessions
fonts=/usr/share/wine/fonts
source "$root/scripts/wine-env.sh"
export WINEDEBUG="${WINEDEBUG:--all}"

usage() { sed -n '2,/^set -euo/p' "$script" | sed '$d; s/^# \{0,1\}//'; }

# ---- the cached prefix -------------------------------------------------------

make_template() {
  local ready=$template/.ddsdial-ready
  [ -f "$ready" ] && return 0
  [ -d "$fonts" ] || { echo "wine-gui: $fonts is missing (package fonts-wine)" >&2; return 1; }
  mkdir -p "$template"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      echo "== making the Wine GUI prefix $template" >&2
      # The server and the services that start now outlive us: not with the lock.
      export WINEPREFIX=$template WINEDLLOVERRIDES=$wine_overrides DISPLAY=""
      unset LD_PRELOAD
      wineboot -i >/dev/null 2>&1 </dev/null 9>&-
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1 </dev/null 9>&-
      wineserver -k >/dev/null 2>&1 9>&- || true
      wineserver -w >/dev/null 2>&1 9>&- || true
      # Debian's Wine does not look into fonts-wine's folder; Wine reads every
      # font in the prefix's own font folder.
      cp "$fonts"/* "$template/drive_c/windows/Fonts/"
      touch "$ready"
    fi
  ) 9>"$template.lock"
}

# Shared with the template: what nothing writes to. The rest is copied.
shared_dirs=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs
  drive_c/windows/Fonts drive_c/windows/globalization drive_c/windows/resources)

copy_template() {
  local to=$1 excludes=() d
  for d in "${shared_dirs[@]}"; do excludes+=(--exclude="./$d"); done
  mkdir -p "$to"
  tar -C "$template" "${excludes[@]}" --exclude=./.ddsdial-ready -cf - . | tar -C "$to" -xf -
  for d in "${shared_dirs[@]}"; do cp -al "$template/$d" "$to/$d"; done
}

# Every Windows window inside one X window of 1024x768 for this prefix.
use_virtual_desktop() {
  local now
  now=$(date +%s)
  printf '\n[Software\\\\Wine\\\\Explorer] %s\n"Desktop"="Default"\n' "$now" >>"$1/user.reg"
  printf '\n[Software\\\\Wine\\\\Explorer\\\\Desktops] %s\n"Default"="1024x768"\n' "$now" >>"$1/user.reg"
}

# ---- ending a session ----------------------------------------------------------

# The process's start time: with its id, it tells a process from a later one
# that got the same id.
started_at() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }

# Ends the process whose id and start time the file holds, if it still runs.
end_recorded() {
  local file=$1 pid started
  [ -f "$file" ] || return 0
  read -r pid started <"$file" || return 0
  [ -n "$pid" ] && [ "$(started_at "$pid")" = "$started" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    [ "$(started_at "$pid")" = "$started" ] || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

end_session() {
  local session=$1
  [ -d "$session" ] || return 0
  if [ -d "$session/prefix" ]; then
    WINEPREFIX=$session/prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$session/prefix timeout 20 wineserver -w >/dev/null 2>&1 || true
  fi
  end_recorded "$session/wm.pid"
  end_recorded "$session/xvfb.pid"
  if [ -f "$session/placed-dll" ]; then
    rm -f "$(cat "$session/placed-dll")"
  fi
  [ -f "$session/keep" ] || rm -rf "$session"
}

# Started apart from us (setsid), so that it is still there when a test
# runner's time-out kills us and everything below us: then it ends the session.
watch_owner() {
  local session=$1 owner=$2 started=$3
  while [ -d "$session" ] && [ "$(started_at "$owner")" = "$started" ]; do sleep 1; done
  end_session "$session"
}

if [ "${1:-}" = --watch ]; then
  watch_owner "$2" "$3" "$4"
  exit 0
fi

# ---- options -------------------------------------------------------------------

desktop=0 wm=1 setupapi="" pty_modem="" screen=1280x1024x24 keep=0 mode=""
coms=()
while [ $# -gt 0 ]; do
  case $1 in
    --prepare) make_template; exit 0 ;;
    --desktop) desktop=1 ;;
    --no-wm) wm=0 ;;
    --setupapi) setupapi=$(realpath "$2"); shift ;;
    --com) coms+=("$2"); shift ;;
    --pty-modem) pty_modem=$(realpath "$2"); shift ;;
    --screen) screen=$2; shift ;;
    --keep) keep=1 ;;
    -h | --help) usage; exit 0 ;;
    --) shift; mode="command"; break ;;
    -*) usage >&2; exit 2 ;;
    *) mode="program"; break ;;
  esac
  shift
done
[ -n "$mode" ] && [ $# -gt 0 ] || { usage >&2; exit 2; }
[ -z "$setupapi" ] || [ -f "$setupapi" ] || { echo "wine-gui: no $setupapi" >&2; exit 2; }
for c in "${coms[@]}"; do
  [[ $c =~ ^[1-9][0-9]{0,2}=.+$ ]] || { echo "wine-gui: --com wants N=TARGET, not $c" >&2; exit 2; }
done

# ---- the session ---------------------------------------------------------------

make_template
mkdir -p "$sessions"
session=$(mktemp -d "$sessions/XXXXXX")
prefix=$session/prefix
[ $keep -eq 0 ] || touch "$session/keep"
trap 'end_session "$session"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
setsid -f "$script" --watch "$session" $$ "$(started_at $$)" </dev/null >/dev/null 2>&1

copy_template "$prefix"
[ $desktop -eq 0 ] || use_virtual_desktop "$prefix"
for c in "${coms[@]}"; do
  ln -sfn "${c#*=}" "$prefix/dosdevices/com${c%%=*}"
done

# Polls COMMAND... for up to 20 s; false when it never succeeded.
poll() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
wm_named() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# The X server and the window manager; false (with the logs shown) when one
# of them does not come up.
start_x() {
  rm -f "$session/display"
  # Xvfb picks a free display and writes its number once it takes connections.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$session/display" >"$session/xvfb.log" 2>&1 </dev/null &
  echo "$! $(started_at $!)" >"$session/xvfb.pid"
  poll grep -q '^[0-9]' "$session/display" || { echo "wine-gui: Xvfb chose no display:" >&2; cat "$session/xvfb.log" >&2; return 1; }
  DISPLAY=":$(head -n 1 "$session/display")"
  export DISPLAY
  xprop -root >/dev/null 2>&1 || { echo "wine-gui: Xvfb takes no connection on $DISPLAY:" >&2; cat "$session/xvfb.log" >&2; return 1; }
  [ $wm -eq 1 ] || return 0
  openbox --sm-disable >"$session/openbox.log" 2>&1 </dev/null &
  echo "$! $(started_at $!)" >"$session/wm.pid"
  # Managing windows from the moment it names itself on the root window.
  poll wm_named || { echo "wine-gui: openbox did not start on $DISPLAY:" >&2; cat "$session/openbox.log" >&2; return 1; }
}

# On this shared machine a display that Xvfb had just reported was once gone
# when openbox came to open it: then once more, on another display.
for try in 1 2 3; do
  start_x && break
  end_recorded "$session/wm.pid"
  end_recorded "$session/xvfb.pid"
  [ $try -lt 3 ] || exit 1
  echo "wine-gui: starting the X server again" >&2
done

export WINEPREFIX=$prefix WINEDLLOVERRIDES=$wine_overrides
# A server for the whole session, and the prefix's services and desktop
# brought up now: started by a program of the test, they would live on with
# its output and hold a test's pipe open.
wineserver -p >/dev/null 2>&1 </dev/null
wineboot -i >"$session/wineboot.log" 2>&1 </dev/null

if [ -n "$setupapi" ]; then
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;setupapi=n,b" DDSDIAL_SETUPAPI_DLL=$setupapi
fi
[ -z "$pty_modem" ] || export LD_PRELOAD="$pty_modem/\$LIB/libddsdial_pty_modem.so"
export DDSDIAL_WINE_SESSION=$session
echo "wine-gui: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX" >&2

status=0
if [ $mode = command ]; then
  "$@" || status=$?
else
  if [ -n "$setupapi" ]; then
    beside="$(dirname "$(realpath "$1")")/setupapi.dll"
    if [ ! -e "$beside" ]; then
      cp "$setupapi" "$beside"
      echo "$beside" >"$session/placed-dll"
    elif ! cmp -s "$setupapi" "$beside"; then
      echo "wine-gui: $beside is there already and is not the stand-in" >&2
      exit 2
    fi
  fi
  "$root/scripts/wine-exec.sh" "$@" || status=$?
fi
exit $status
