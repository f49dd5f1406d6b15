#!/usr/bin/env bash
# Benchmarks against the physical limits: builds build-bench in Release, serves bench data and the national
# data from services on free ports of 127.0.0.1, and prints one line per figure; exits non-zero when one
# misses. With "service", only the service's figures; with "batch", only the batch command's.
set -euo pipefail
source "$(dirname "$0")/../scripts/prepare.sh"
source "$PROJECT_DIR/scripts/headless.sh"

BENCH_BUILD_DIR=${BENCH_BUILD_DIR:-$PROJECT_DIR/build-bench}
ENGINE_REPETITIONS=${ENGINE_REPETITIONS:-20}

install_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" libbenchmark-dev python3
cmake -S "$PROJECT_DIR" -B "$BENCH_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null

trap stop_started EXIT
start_national_service() {
    national_data="$PROJECT_DIR/data/post_offices.tsv"
    mkdir -p "$BENCH_BUILD_DIR/national"
    start_service "$BENCH_BUILD_DIR/national" "$BENCH_BUILD_DIR/bin/postcode-service" --port 0 \
        --data "$national_data" --names "$PROJECT_DIR/data/division_names.tsv" \
        --towns "$PROJECT_DIR/data/towns.tsv"
    national_url=$service_url
    echo "Service on $national_url with $national_data"
}

# The batch command: a line's cost beside its limit, and its memory on 10 million lines beside 10 thousand.
if [ "${1:-}" = batch ]; then
    cmake --build "$BENCH_BUILD_DIR" -j2 --target batch_bench postcode-lookup-batch
    national_data="$PROJECT_DIR/data/post_offices.tsv"
    status=0
    "$BENCH_BUILD_DIR/bench/batch_bench" speed "$national_data" "${BATCH_LINES:-200000}" "${BATCH_ROUNDS:-5}" ||
        status=1
    "$BENCH_BUILD_DIR/bench/batch_bench" memory "$BENCH_BUILD_DIR/bin/postcode-lookup-batch" "$national_data" \
        "${BATCH_MEMORY_LINES:-10000000}" || status=1
    exit $status
fi

if [ "${1:-}" = service ]; then
    cmake --build "$BENCH_BUILD_DIR" -j2 --target service_bench postcode-service
    start_national_service
    python3 "$PROJECT_DIR/bench/figures.py" service "$BENCH_BUILD_DIR" "$national_url" "$national_data"
    exit
fi

cmake --build "$BENCH_BUILD_DIR" -j2 --target engine_bench window_bench \
    program_start_bench empty_window_bench like_window_bench service_bench postcode-service

data="$BENCH_BUILD_DIR/bench_postcodes.tsv"
engine_json="$BENCH_BUILD_DIR/engine_bench.json"
"$BENCH_BUILD_DIR/bench/window_bench" make-data "$data"

start_service "$BENCH_BUILD_DIR" "$BENCH_BUILD_DIR/bin/postcode-service" --port 0 --data "$data"
url=$service_url
echo "Service on $url with $data"
start_national_service

# Repetitions of each side in random order, so that both see the same machine; medians are compared.
"$BENCH_BUILD_DIR/bench/engine_bench" --service="$url" \
    --benchmark_repetitions="$ENGINE_REPETITIONS" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$engine_json" --benchmark_out_format=json >/dev/null

python3 "$PROJECT_DIR/bench/figures.py" "$BENCH_BUILD_DIR" "$url" "$engine_json" "$national_url" \
    "$national_data"
