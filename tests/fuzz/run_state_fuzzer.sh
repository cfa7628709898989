#!/usr/bin/env bash
# Builds the state fuzzer in a build tree of its own (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) and runs it for a bounded time on the
# committed corpus of saved states. Any crash, sanitizer report, leak, broken
# invariant or slow input fails the run; libFuzzer writes the input that
# caused it to FUZZ_BUILD_DIR/artifacts/.
#
#   run_state_fuzzer.sh SOURCE_DIR FUZZ_BUILD_DIR [JUCE_GUI_LIBRARY]
#
# JUCE_GUI_LIBRARY, when given, is the tonlark_juce_gui library of the main
# build: the fuzzer links it as it is instead of compiling JUCE's GUI modules
# again with the sanitizers (the state loader's input never reaches them).
#
# TONLARK_FUZZ_SECONDS sets the running time (default 60).
set -euo pipefail

source_dir="$(cd "$1" && pwd)"
build_dir="$2"
seconds="${TONLARK_FUZZ_SECONDS:-60}"
prebuilt_gui=()
if (($# >= 3)); then
    prebuilt_gui=("-DTONLARK_PREBUILT_JUCE_GUI=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")")
fi

mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

echo "configuring $build_dir"
cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O1 -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTONLARK_FUZZ=ON -DTONLARK_BUILD_TESTS=OFF -DTONLARK_BUILD_BENCHMARKS=OFF \
    -DTONLARK_PREBUILT_JUCE_GUI= "${prebuilt_gui[@]}" \
    >"$build_dir/configure.log" 2>&1 || { cat "$build_dir/configure.log"; exit 1; }

echo "building tonlark_state_fuzzer"
cmake --build "$build_dir" -j2 --target tonlark_state_fuzzer >"$build_dir/build.log" 2>&1 \
    || { tail -n 50 "$build_dir/build.log"; exit 1; }

# New inputs go to a scratch directory; the committed corpus stays as it is.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="$build_dir/artifacts"
mkdir -p "$artifacts"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "fuzzing setStateInformation for $seconds s"
"$build_dir/tests/fuzz/tonlark_state_fuzzer" \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=4096 \
    -max_len=8192 \
    -dict="$source_dir/tests/fuzz/state.dict" \
    -artifact_prefix="$artifacts/" \
    -print_final_stats=1 \
    "$work" "$source_dir/tests/fuzz/corpus" 2>&1 | tail -n 40
status=${PIPESTATUS[0]}

if ((status != 0)); then
    echo "the fuzzer found a problem (exit $status); inputs in $artifacts"
    exit 1
fi
echo "no findings in $seconds s"
