#!/usr/bin/env bash
# scripts/ctest-counts over the JUnit file of a real ctest run of a small project with a test of
# each outcome: skipped tests are counted apart from passed ones, with their reasons.
#   ctest_counts_test.sh <source dir>
set -uo pipefail
SOURCE=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(outcomes NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
add_test(NAME fails COMMAND sh -c "exit 1")
add_test(NAME times_out COMMAND sleep 30)
set_tests_properties(times_out PROPERTIES TIMEOUT 1)
add_test(NAME missing_program COMMAND ${CMAKE_CURRENT_BINARY_DIR}/no-such-program)
# As GoogleTest prints a GTEST_SKIP() with a message, twice, and one without.
foreach(n 1 2)
  add_test(NAME no_display_${n} COMMAND printf "a.cpp:3: Skipped\\nno display: run under xvfb-run\\n[  SKIPPED ] A.b\\n")
endforeach()
add_test(NAME no_message COMMAND printf "a.cpp:9: Skipped\\n\\n[  SKIPPED ] A.c\\n")
set_tests_properties(no_display_1 no_display_2 no_message
  PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME by_code COMMAND sh -c "exit 77")
set_tests_properties(by_code PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME turned_off COMMAND true)
set_tests_properties(turned_off PROPERTIES DISABLED TRUE)
CMAKE
cmake -S "$work" -B "$work/build" >/dev/null || exit 1
ctest --test-dir "$work/build" --output-junit "$work/junit.xml" >/dev/null 2>&1

actual=$("$SOURCE/scripts/ctest-counts" "$work/junit.xml")
expected=$(cat <<'OUT'
counts 1 3 5
skip 2 no display: run under xvfb-run
skip 1 (no reason given)
skip 1 SKIP_RETURN_CODE=77
skip 1 disabled
OUT
)
if [[ $actual != "$expected" ]]; then
  echo "FAIL: ctest-counts printed"
  echo "$actual"
  echo "expected"
  echo "$expected"
  exit 1
fi

# No results file: an error, not a count.
if "$SOURCE/scripts/ctest-counts" "$work/none.xml" >/dev/null 2>&1; then
  echo "FAIL: ctest-counts counted a missing file"
  exit 1
fi
echo "all checks passed"
