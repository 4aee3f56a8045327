#!/usr/bin/env bash
# Checks the formatting, then builds and runs the whole test suite: once as it
# ships (warnings are errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; and the Windows packages under Wine when the
# cross-built Qt is at hand (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
export QT_QPA_PLATFORM=offscreen

# Every tracked C++ source as .clang-format has it, before anything is built.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

scripts/build.sh build -DVELESTRA_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"

# The Windows packages under Wine, where the cross-built Qt is in the cache already: building it
# is an hour's work on a small machine, which this script never starts.
if reason=$(scripts/windows-qt.sh --cached 2>&1 >/dev/null); then
  scripts/test-windows.sh
else
  echo "test.sh: skipped the Windows tests: ${reason#windows-qt: }"
fi

scripts/build.sh build-asan -DVELESTRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

# The Debian package, where the machine can build one (its contents are checked by tst_package),
# and Debian's own checks of it: any error or warning fails the run.
if command -v dpkg-deb >/dev/null; then
  package_dir=$(scripts/package.sh)
  if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$package_dir"/velestra_*.deb
  else
    echo "lintian is not installed: the package is not checked by it (scripts/deps.sh installs it)"
  fi
fi
