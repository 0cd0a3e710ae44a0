#!/usr/bin/env bash
# Builds the 64-bit programs, lays out a demo install in a Wine prefix, starts
# the launcher as if from a shortcut and the proxy as if under an app id, and
# shows what the stand-in browser received and the launcher's registry value.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

build=build/demo
echo "== building (windows-x64 in $build)"
cmake --preset windows-x64 -B "$build" >/dev/null
cmake --build "$build" -j8 --target orvex_pwa_launcher orvex_proxy \
  stand_in_browser demo_starter >/dev/null

prefix=$(realpath -m "$build/wine")
echo "== Wine prefix $prefix"
tools/wine-prefix start "$prefix"
trap 'tools/wine-prefix stop "$prefix"' EXIT
source tools/wine-env
export WINEPREFIX=$prefix
wine=$wine64

# The demo install, as C:\OrvexDemo in the prefix (tools/demo-tree).
tree=$prefix/drive_c/OrvexDemo
tools/demo-tree "$build" "$tree" 'C:\OrvexDemo'
# The value the launcher writes; gone before the demo so that its key is
# created anew.
"$wine" reg delete 'HKCU\Software\OrvexBrowser' /f >/dev/null 2>&1 || true

echo "== demo tree"
(cd "$prefix/drive_c" && find OrvexDemo | sort | sed 's/^/  /')
echo

starter="$build/tests/demo_starter.exe"
"$wine" "$starter" shortcut 'C:\Users\Public\Desktop\Orvex Demo App.lnk' \
  'C:\OrvexDemo\User Data\Default\Web Applications\_crx_demo\orvex_pwa_launcher.exe' \
  --app-id=demo 'https://example.org/some page' | cat
"$wine" "$starter" app-id 'OrvexBrowser.App.Demo' \
  'C:\OrvexDemo\Application\orvex_proxy.exe' --Profile-Directory=Default \
  'C:\Users\Public\a file.html' | cat
