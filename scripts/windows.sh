#!/usr/bin/env bash
# scripts/windows.sh: the Windows packages of Velestra, for 64-bit Windows 10 and later, cross-built
# here with MinGW-w64 against a Qt made from Debian's own source (scripts/windows-qt.sh, built once
# and kept in ~/.cache/velestra/). Writes into build-windows/:
#   Velestra/                      the programs with the Qt libraries, plugins and translations and
#                                  the compiler's run-time, ready to run
#   velestra-VERSION-windows-x64.zip  that folder, to unpack anywhere
#   velestra-VERSION-setup.exe        the installer (Russian and English; one user or all; /S)
# and prints the folder. scripts/test-windows.sh tests them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# What the Windows build needs beyond scripts/deps.sh (which gives the host's Qt, whose tools and
# version the cross Qt takes). Not in deps.sh: CI installs these only to run the Windows tests.
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev nsis zip
  qt6-translations-l10n)

scripts/deps.sh
scripts/install-missing.sh "${windows_packages[@]}"

qt=$(scripts/windows-qt.sh)
version=$(sed -n 's/^project(velestra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
out=$root/build-windows
build=$out/cmake
bundle=$out/Velestra

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
# A folder configured with a Qt that has since been built anew starts again.
grep -qsF "Qt6_DIR:PATH=$qt/" "$build/CMakeCache.txt" || rm -rf "$build"
[ -f "$build/CMakeCache.txt" ] || "$qt/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELESTRA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" >&2

rm -rf "$bundle"
mkdir -p "$bundle/plugins/platforms" "$bundle/plugins/styles" "$bundle/translations"
cp "$build"/{velestra,velestra-image,velestra-read}.exe "$bundle/"
cp "$qt"/bin/Qt6{Core,Gui,Widgets,Network}.dll "$bundle/"
cp "$qt/plugins/platforms/qwindows.dll" "$bundle/plugins/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$bundle/plugins/styles/"
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$gcc_dir/libgcc_s_seh-1.dll" "$gcc_dir/libstdc++-6.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$bundle/"
x86_64-w64-mingw32-strip --strip-unneeded "$bundle"/*.exe "$bundle"/*.dll "$bundle"/plugins/*/*.dll
# Qt's own dialogs in Russian, as the Debian package has them from qt6-translations-l10n.
cp /usr/share/qt6/translations/qtbase_ru.qm "$bundle/translations/"
# Qt looks for its plugins and translations beside the programs, not where it was built.
printf '[Paths]\r\nPrefix = .\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$bundle/qt.conf"
# The licence in Windows' line ends, for Notepad; the installer shows it as its licence page.
sed 's/$/\r/' LICENSE >"$bundle/LICENSE.txt"
# The operator's guide beside the programs, where "Справка" opens it: the build made it, as it
# does beside the Linux programs, when pandoc was there (scripts/deps.sh installs it).
[ -f "$build/guide.ru.html" ] || { echo "windows: the build made no guide.ru.html: is pandoc installed?" >&2; exit 1; }
cp "$build/guide.ru.html" "$bundle/"

zip_file=$out/velestra-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$out" && zip -q -r -X "$zip_file" Velestra)

# The uninstaller deletes what the installer put in place, and nothing the user left there.
uninstall_list=$out/uninstall-files.nsh
(
  cd "$bundle"
  find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
  find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
) >"$uninstall_list"
setup=$out/velestra-$version-setup.exe
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DBUNDLE="$bundle" -DOUTFILE="$setup" \
  -DUNINSTALL_LIST="$uninstall_list" -DLICENSE="$bundle/LICENSE.txt" dist/windows/velestra.nsi >&2

ls -l "$zip_file" "$setup" >&2
echo "$out"
