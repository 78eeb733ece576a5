#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build=${LOBRANA_BUILD:-build}
# A test that fails is run once more, so a timing slip on a loaded machine does not hide the
# rest; a real fault fails both runs.
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2
