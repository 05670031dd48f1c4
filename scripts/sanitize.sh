#!/usr/bin/env bash
# The core, the CLI and their tests built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer on) in build-sanitize and run
# there; then every fuzz program for SKAV_FUZZ_SECONDS (60) seconds over a
# copy of its checked-in corpus. Prints each fuzz program's executions and
# coverage. Exits non-zero on any finding.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
skav_install_packages "${SKAV_BUILD_PACKAGES[@]}" "${SKAV_TEST_PACKAGES[@]}" \
    clang-14 libclang-rt-14-dev libfuzzer-14-dev || exit 1
skav_disable_test_services || exit 1

build=${SKAV_SANITIZE_BUILD:-build-sanitize}
seconds=${SKAV_FUZZ_SECONDS:-60}
jobs=$(skav_jobs) || exit 1
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

skav_log "sanitizer build in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DSKAV_GUI=OFF -DSKAV_TESTS=ON -DSKAV_FUZZ=ON -DSKAV_WERROR=ON >/dev/null ||
    { echo "error: cmake configure of $build failed" >&2; exit 1; }
cmake --build "$build" --parallel "$jobs" || { echo "error: build of $build failed" >&2; exit 1; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

status=0
skav_log "tests under the sanitizers"
(cd "$build" && ctest --output-on-failure --parallel "$jobs" --timeout 900) || status=1

# One fuzz program over a scratch copy of its corpus; its log goes to
# $build/fuzz/NAME.log, its findings (crash-*, leak-*, timeout-*) beside it.
fuzz_one() {
    local program=$1 seconds=$2 name work
    name=$(basename "$program" _fuzzer)
    work="$build/fuzz/$name"
    rm -rf "$work" && mkdir -p "$work/corpus"
    cp tests/fuzz/corpus/"$name"/* "$work/corpus/"
    (cd "$work" && "$OLDPWD/$program" corpus -max_total_time="$seconds" -max_len=8192 \
        -timeout=20 -rss_limit_mb=2048 -print_final_stats=1) >"$build/fuzz/$name.log" 2>&1
}
export -f fuzz_one
export build

skav_log "fuzzing, $seconds s per program"
mkdir -p "$build/fuzz"
programs=("$build"/tests/*_fuzzer)
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds"
for program in "${programs[@]}"; do
    name=$(basename "$program" _fuzzer)
    log="$build/fuzz/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
    if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |runtime error:|Test unit written' "$log"; then
        status=1
        echo "fuzz $name: FINDING, see $log" >&2
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -5 >&2
    else
        echo "fuzz $name: ${runs:-?} executions, ${cov:-no coverage figure}"
    fi
done

if [ $status -ne 0 ]; then
    echo "FAILED: see the output above" >&2
fi
exit $status
