#!/usr/bin/env bash
# scripts/setup and scripts/build-mingw-deps with Debian's package tools and curl stood in by
# scripts that log each call (nothing is installed or fetched): which packages each purpose
# installs, that a set-up machine calls no package tool, and that without a network the Windows
# libraries are found in their cache, or what is missing is said.
#   setup_test.sh <source dir>
set -uo pipefail
SOURCE=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A copy of the scripts alone: no web/, so no npm ci.
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$SOURCE/scripts/setup" "$SOURCE/scripts/build-mingw-deps" "$work/repo/scripts/"
LOG=$work/calls.log
INSTALLED=$work/installed
export LOG INSTALLED WORK=$work
touch "$INSTALLED"

# Every stand-in logs "<tool> <arguments>" first.
standin() {
  { echo '#!/usr/bin/env bash'; echo 'echo "$(basename "$0") $*" >>"$LOG"'; cat; } >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
# dpkg-query -W -f=... <packages>: the packages listed in $INSTALLED are installed.
standin dpkg-query <<'SH'
declare -A installed=()
while read -r p; do installed[$p]=1; done <"$INSTALLED"
rc=0
for p; do
  [[ $p == -* ]] && continue
  if [[ -v installed[$p] ]]; then echo "$p install ok installed"; else echo "dpkg-query: no packages found matching $p" >&2; rc=1; fi
done
exit $rc
SH
# apt-get: fails when $WORK/offline exists; "source --print-uris" names a .dsc.
standin apt-get <<'SH'
[[ -e $WORK/offline ]] && exit 100
if [[ $1 == source && $2 == --print-uris ]]; then
  echo "'http://registry.invalid/pool/${3%%=*}_${3#*=}.dsc' ${3%%=*}_${3#*=}.dsc 1234 SHA256:00"
fi
exit 0
SH
# apt-cache showsrc: one version of each source package when $WORK/deb-src exists.
standin apt-cache <<'SH'
[[ -e $WORK/deb-src ]] && printf 'Package: %s\nVersion: 1.0-1\n\n' "${@: -1}"
exit 0
SH
# curl: no network (could not resolve the host).
standin curl <<<'exit 6'
# npm is there, so Node.js is never among the packages.
standin npm <<<'exit 0'
export PATH=$work/bin:$PATH

recipe=$(grep -oP '^RECIPE=\K[0-9]+' "$SOURCE/scripts/build-mingw-deps")
# finished_prefix <cache> <name>: a finished build in the cache.
finished_prefix() { mkdir -p "$1/$2/lib"; touch "$1/$2/.complete"; }

# run <name> <command...>: runs with an empty call log, keeps stdout in $work/out, stderr in $work/err.
run() {
  local name=$1; shift
  : >"$LOG"
  "$@" >"$work/out" 2>"$work/err"
  status=$?
  current=$name
}
# The packages of the run's "apt-get install", one a line, in $work/installs.
installs() { grep -oP '^apt-get install \K.*' "$LOG" | tr ' ' '\n' | grep -v '^-' >"$work/installs"; }
installs_has() { grep -qx -- "$1" "$work/installs"; }
expect_status() { (( status == $1 )) || fail "$current: exit status $status, expected $1: $(cat "$work/err")"; }
expect_no_calls() { [[ ! -s $LOG ]] || fail "$current: called $(tr '\n' ';' <"$LOG")"; }
expect_err() { grep -q "$1" "$work/err" || fail "$current: stderr lacks \"$1\": $(cat "$work/err")"; }

PROGRAM=(cmake ninja-build g++ libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev xvfb)
TEST_ONLY=(wine64 chromium clang-19 llvm-19 libclang-rt-19-dev g++-mingw-w64-x86-64
  libz-mingw-w64-dev dpkg-dev libgtest-dev libgmock-dev libbenchmark-dev 7zip xdotool imagemagick)

# The program's set-up on a machine with nothing: the program's packages only, no Windows build.
export VELLOMARK_MINGW_CACHE=$work/cache
run "setup, nothing installed" "$work/repo/scripts/setup"
expect_status 0
installs
for p in "${PROGRAM[@]}"; do installs_has "$p" || fail "$current: does not install $p"; done
for p in "${TEST_ONLY[@]}"; do installs_has "$p" && fail "$current: installs $p"; done
grep -qvE '^(dpkg-query|apt-get (update|install)) ' "$LOG" && fail "$current: calls $(grep -vE '^(dpkg-query|apt-get (update|install)) ' "$LOG")"
[[ -e $work/cache ]] && fail "$current: touched the Windows libraries' cache"

# The tests' set-up adds their packages; with the Windows libraries cached it builds nothing.
finished_prefix "$work/cache" "r${recipe}_cached"
run "setup --tests, nothing installed" "$work/repo/scripts/setup" --tests
expect_status 0
installs
for p in "${PROGRAM[@]}" "${TEST_ONLY[@]}"; do installs_has "$p" || fail "$current: does not install $p"; done
grep -qE '^(apt-cache|curl|apt-get source) ' "$LOG" && fail "$current: asked for source packages"

# A set-up machine: no package tool but dpkg-query, no registry.
cp "$work/installs" "$INSTALLED"
for args in "" --tests; do
  run "setup $args, everything installed" "$work/repo/scripts/setup" $args
  expect_status 0
  grep -qv '^dpkg-query ' "$LOG" && fail "$current: calls $(grep -v '^dpkg-query ' "$LOG")"
done

# A missing package without a network: the set-up fails and names it.
grep -vx xvfb "$INSTALLED" >"$work/fewer" && mv "$work/fewer" "$INSTALLED"
touch "$work/offline"
run "setup, offline, xvfb missing" "$work/repo/scripts/setup"
expect_status 1
expect_err "still missing: xvfb"
rm "$work/offline"

# The Windows libraries: found in the cache without a call, the recorded prefix first, else (a
# cache from before that record) the newest finished one; unfinished ones never.
deps=$work/repo/scripts/build-mingw-deps
export VELLOMARK_MINGW_CACHE=$work/deps
finished_prefix "$work/deps" "r${recipe}_older"
finished_prefix "$work/deps" "r${recipe}_newer"
touch -d '1 hour ago' "$work/deps/r${recipe}_older/.complete"
mkdir -p "$work/deps/r${recipe}_unfinished"
run "cache without a record" "$deps"
expect_status 0
expect_no_calls
[[ $(tail -1 "$work/out") == "$work/deps/r${recipe}_newer" ]] || fail "$current: printed $(cat "$work/out")"
echo "r${recipe}_older" >"$work/deps/r${recipe}.current"
run "cache with a record" "$deps" --cached
expect_status 0
expect_no_calls
[[ $(tail -1 "$work/out") == "$work/deps/r${recipe}_older" ]] || fail "$current: printed $(cat "$work/out")"

# --update without a network keeps the cache it has.
touch "$work/deb-src"
run "--update, offline" "$deps" --update
expect_status 0
[[ $(tail -1 "$work/out") == "$work/deps/r${recipe}_older" ]] || fail "$current: printed $(cat "$work/out")"
expect_err "did not answer"

# No cache: without a network, or without a deb-src entry, it fails and says why.
export VELLOMARK_MINGW_CACHE=$work/empty
run "--cached, no cache" "$deps" --cached
expect_status 1
expect_no_calls
expect_err "no finished Windows libraries"
run "no cache, offline" "$deps"
expect_status 1
expect_err "did not answer for source package bzip2"
expect_err "no network"
rm "$work/deb-src"
run "no cache, no deb-src entry" "$deps"
expect_status 1
expect_err "deb-src"
[[ -e $work/empty ]] && fail "no cache: made $work/empty"

if ((failures)); then exit 1; fi
echo "all checks passed"
