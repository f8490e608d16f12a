# Sourced by scripts/test-windows and scripts/bench (--windows), with $root set: wine with a
# private prefix in build-windows. Wine's crash debugger would wait forever for a user: it is
# disabled, so a crash fails at once. Mono and Gecko are not needed.
export WINEPREFIX="$root/build-windows/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree,mshtml="
if [[ ! -d "$WINEPREFIX" ]]; then
  wineboot --init >/dev/null 2>&1
  wineserver --wait  # the prefix is set up by the time the server ends
fi

# Ends wine's server, then removes the folder it made for this prefix in $TMPDIR (the prefix
# names it in its file "wineserver"); the next wine makes a new one.
end_wine() {
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  local name
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null || true)
  [[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
  rm -rf "${TMPDIR:-/tmp}/$name"
  rm -f "$WINEPREFIX/wineserver"
}
