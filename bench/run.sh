#!/usr/bin/env bash
# Benchmarks against the physical limits: builds build-bench in Release, serves bench data from the
# stand-in on a free port of 127.0.0.1, and prints one line per figure; exits non-zero when one misses.
set -euo pipefail
source "$(dirname "$0")/../scripts/prepare.sh"
source "$PROJECT_DIR/scripts/headless.sh"

BENCH_BUILD_DIR=${BENCH_BUILD_DIR:-$PROJECT_DIR/build-bench}
ENGINE_REPETITIONS=${ENGINE_REPETITIONS:-20}

install_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" libbenchmark-dev python3
cmake -S "$PROJECT_DIR" -B "$BENCH_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BENCH_BUILD_DIR" -j2 --target engine_bench window_bench \
    program_start_bench empty_window_bench like_window_bench postcode-service

data="$BENCH_BUILD_DIR/bench_postcodes.tsv"
engine_json="$BENCH_BUILD_DIR/engine_bench.json"
"$BENCH_BUILD_DIR/bench/window_bench" make-data "$data"

trap stop_started EXIT
start_stand_in "$BENCH_BUILD_DIR" "$BENCH_BUILD_DIR/service/postcode-service" --port 0 --data "$data"
url=$service_url
echo "Stand-in service on $url with $data"

# Repetitions of each side in random order, so that both see the same machine; medians are compared.
"$BENCH_BUILD_DIR/bench/engine_bench" --service="$url" \
    --benchmark_repetitions="$ENGINE_REPETITIONS" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$engine_json" --benchmark_out_format=json >/dev/null

python3 "$PROJECT_DIR/bench/figures.py" "$BENCH_BUILD_DIR" "$url" "$engine_json"
