#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
# Environment: QUORVANE_BUILD_DIR (default build); QUORVANE_SKIP_SANITIZERS=1 skips the
# ThreadSanitizer and AddressSanitizer/UBSan builds, which run every test again.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps
./scripts/check-commands test.sh build run test

JOBS="$(nproc)"
BUILD="${QUORVANE_BUILD_DIR:-build}"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --parallel "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure --parallel "$JOBS" --timeout 600

if [ "${QUORVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
    # Every test program again under ThreadSanitizer: the plain libraries and everything that
    # links the framework (engine, effects, application, the plug-in in its host, the built
    # program end to end). Reports inside third-party code are suppressed in
    # tests/support/tsan.supp, each with its reason; any other report fails its test.
    TSAN="${BUILD}-tsan"
    cmake -S . -B "$TSAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
        -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread >/dev/null
    cmake --build "$TSAN" --parallel "$JOBS"
    # atexit_sleep_ms=0: the sanitizer would wait a second in every program's exit, which
    # the quitting tests would count against the application.
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4 atexit_sleep_ms=0 suppressions=$PWD/tests/support/tsan.supp" \
        ctest --test-dir "$TSAN" --output-on-failure --parallel "$JOBS" --timeout 900
fi

if [ "${QUORVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
    # Every test program and fuzz target under AddressSanitizer, LeakSanitizer and UBSan. With
    # clang every fuzz target also gets a short coverage-guided libFuzzer run.
    ASAN="${BUILD}-asan"
    # Undefined behaviour is reported as recoverable so that the few reports inside the
    # framework can be suppressed; halt_on_error makes every other report end its test.
    SAN="-fsanitize=address,undefined -fno-omit-frame-pointer"
    FUZZ_FLAGS=""
    COMPILERS=()
    LIBFUZZER=OFF
    if command -v clang++ >/dev/null 2>&1; then
        COMPILERS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
        LIBFUZZER=ON
        FUZZ_FLAGS=" -fsanitize=fuzzer-no-link"  # coverage for libFuzzer in the libraries too
    fi
    cmake -S . -B "$ASAN" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${COMPILERS[@]}" \
        -DQUORVANE_BUILD_BENCH=OFF -DQUORVANE_LIBFUZZER="$LIBFUZZER" \
        "-DCMAKE_C_FLAGS=$SAN$FUZZ_FLAGS" "-DCMAKE_CXX_FLAGS=$SAN$FUZZ_FLAGS" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
        "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
    cmake --build "$ASAN" --parallel "$JOBS"
    ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp" \
        UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$PWD/tests/support/ubsan.supp" \
        ctest --test-dir "$ASAN" --output-on-failure --parallel "$JOBS" --timeout 900
fi
