#!/usr/bin/env bash
# Runs a browser test: tests/browser/run.sh <test file> <program> [screenshot folder]
# Exits 77 (skipped) when chromium, node or npm is missing, and 1 (failed) under CI=true, where a run whose
# browser install went wrong must not pass without its browser steps; installs playwright-core from the
# lockfile on first use.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
usage="usage: run.sh <test file> <program> [screenshot folder]"
test="${1:?$usage}"
program="${2:?$usage}"
shots="${3:-$PWD/browser-screenshots}"
chromium="${CHROMIUM:-/usr/bin/chromium}"

cannot_run() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $1 (scripts/setup installs it; under CI=true the browser tests must run)"
    exit 1
  fi
  echo "SKIP: $1 (scripts/setup installs it)"
  exit 77
}
if [ ! -x "$chromium" ]; then
  cannot_run "no chromium at $chromium"
fi
if ! command -v node >/dev/null 2>&1; then
  cannot_run "no node"
fi
if [ ! -f "$here/node_modules/playwright-core/package.json" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    cannot_run "no npm to install playwright-core"
  fi
  # Several browser tests may start at once: one installs, the others wait for it.
  exec 9>"$here/.install.lock"
  flock 9
  if [ ! -f "$here/node_modules/playwright-core/package.json" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error)
  fi
  exec 9>&-
fi
export CHROMIUM="$chromium"
# node ends (SIGTERM: it stops what it started and removes its folders) when whatever started it ends.
tie=()
if command -v setpriv >/dev/null 2>&1; then tie=(setpriv --pdeathsig TERM --); fi
exec "${tie[@]}" node "$here/$test" "$program" "$shots"
