#!/usr/bin/env python3
"""Runs the window and service benches beside their limits, reads the engine bench's JSON, and prints one
line per figure: name, our value, the limit's value, the ratio, the goal, ok or MISSED. Exits 1 when one
misses.

    figures.py BUILD_DIR SERVICE_URL ENGINE_JSON NATIONAL_SERVICE_URL NATIONAL_DATA
    figures.py service BUILD_DIR NATIONAL_SERVICE_URL NATIONAL_DATA     (the service's figures alone)
"""
import json
import os
import statistics
import subprocess
import sys
import time

CLICK_REPETITIONS = 40
STALL_REPETITIONS = 40
IDLE_PAIRS = 3
STARTUP_ROUNDS = 15
LOAD_ROUNDS = 15
PAGE_ROUNDS = 60
PARALLEL_CLIENTS = 8


def samples(output):
    """The "sample NAME VALUE" lines of a bench program, as NAME -> [values]."""
    found = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "sample":
            found.setdefault(parts[1], []).append(float(parts[2]))
    return found


def run(command, env):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}):\n{result.stderr}")
    return samples(result.stdout)


def engine_medians(path):
    """Benchmark name -> its median aggregate: real_time in microseconds and the counters (for the paired
    benchmarks ours_us, limit_us and ratio, each the median over the repetitions)."""
    with open(path) as f:
        report = json.load(f)
    medians = {}
    for entry in report["benchmarks"]:
        if entry.get("error_occurred"):
            sys.exit(f"engine bench {entry['name']}: {entry.get('error_message')}")
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"].split("/")[0]] = entry
    return medians


def paired_ratio(ours, limit):
    """The median of the ratios of runs taken side by side: a drift of the machine between runs cancels."""
    return statistics.median(o / l for o, l in zip(ours, limit))


def idle_pairs(build, env):
    """Our window and the empty one idle side by side, so that both see the same machine."""
    ours, empty, paints = [], [], []
    for _ in range(IDLE_PAIRS):
        a = subprocess.Popen([f"{build}/bench/window_bench", "idle"], env=env, stdout=subprocess.PIPE, text=True)
        b = subprocess.Popen([f"{build}/bench/empty_window_bench", "idle"], env=env, stdout=subprocess.PIPE,
                             text=True)
        out_a, _ = a.communicate(timeout=120)
        out_b, _ = b.communicate(timeout=120)
        if a.returncode or b.returncode:
            sys.exit("an idle bench failed")
        sa, sb = samples(out_a), samples(out_b)
        ours += sa["idle_cpu_ms"]
        empty += sb["idle_cpu_ms"]
        paints += sa["idle_paints"]
    return statistics.median(ours), statistics.median(empty), max(paints)


PHASES = ("main_entered_ns", "app_made_ns", "window_made_ns", "first_frame_ns")


def start_once(command, env):
    """Milliseconds from the spawn to the first frame, the peak RSS in MiB, and the milliseconds of each
    phase: loading up to main, QApplication, the window, its first frame."""
    start = time.monotonic_ns()
    child = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{command[0]} startup failed ({child.returncode})")
    found = samples(out)
    stamps = [start] + [found[name][0] for name in PHASES]
    phases = [(b - a) / 1e6 for a, b in zip(stamps, stamps[1:])]
    return (stamps[-1] - start) / 1e6, usage.ru_maxrss / 1024.0, phases


def startup_rounds(build, env):
    """The program, the empty window and the like-for-like window started in turn, the order rotating
    from round to round; per side the median start-up ms, peak RSS MiB and phase ms."""
    sides = {"ours": [f"{build}/bench/program_start_bench"],
             "empty": [f"{build}/bench/empty_window_bench", "startup"],
             "like": [f"{build}/bench/like_window_bench", "startup"]}
    runs = {side: [] for side in sides}
    order = list(sides)
    for i in range(STARTUP_ROUNDS):
        for side in order[i % 3:] + order[:i % 3]:
            runs[side].append(start_once(sides[side], env))
    m = statistics.median
    return {side: (m(r[0] for r in found), m(r[1] for r in found),
                   [m(r[2][i] for r in found) for i in range(len(PHASES))])
            for side, found in runs.items()}


class Table:
    def __init__(self):
        self.missed = 0

    def ratio_line(self, name, unit, ours, limit, goal, ratio=None):
        """goal None: the line is shown for what it tells, not judged."""
        if ratio is None:
            ratio = ours / limit if limit else float("inf")
        goal_text = "(shown only)" if goal is None else f"<= {goal:g} x"
        ok = goal is None or ratio <= goal
        self._print(name, f"{ours:.3f} {unit}", f"{limit:.3f} {unit}", f"{ratio:.3f}", goal_text, ok)

    def absolute_line(self, name, unit, ours, limit, goal, goal_text):
        ratio = f"{ours / limit:.3f}" if limit else "-"
        self._print(name, f"{ours:.3f} {unit}", f"{limit:.3f} {unit}", ratio, goal_text, goal(ours))

    def _print(self, name, ours, limit, ratio, goal, ok):
        if not ok:
            self.missed += 1
        print(f"{name:<44} {ours:>14} {limit:>14} {ratio:>8} {goal:>13}  {'ok' if ok else 'MISSED'}")


def service_lines(table, build, env, national_url, national_data):
    """The national data's load beside reading its lines, a city's and a county's page beside the same page
    from a file of that city alone, an address and a place search through that city beside a county's page,
    and clients paging through a province at once against one service."""
    bench = f"{build}/bench/service_bench"
    load = run([bench, "load", national_data, str(LOAD_ROUNDS)], env)
    page = run([bench, "page", national_data, str(PAGE_ROUNDS)], env)
    clients = run([bench, "parallel", national_url, national_data, str(PARALLEL_CLIENTS)], env)
    m = statistics.median
    table.absolute_line(f"national data load ({load['places'][0]:.0f} places)", "ms", m(load["load_ms"]),
                        m(load["read_split_ms"]), lambda v: v <= 200, "<= 200 ms")
    table.ratio_line(f"city page, national data ({page['city_places'][0]:.0f} in city)", "us",
                     m(page["city_page_national_us"]), m(page["city_page_alone_us"]), 1.2,
                     paired_ratio(page["city_page_national_us"], page["city_page_alone_us"]))
    table.ratio_line("county page, national data", "us", m(page["county_page_national_us"]),
                     m(page["county_page_alone_us"]), 1.3,
                     paired_ratio(page["county_page_national_us"], page["county_page_alone_us"]))
    table.ratio_line("address from its province, beside its county", "us", m(page["address_us"]),
                     m(page["county_page_us"]), 3.0)
    table.ratio_line("address from its county, beside its county", "us", m(page["county_address_us"]),
                     m(page["county_page_us"]), 3.0)
    table.ratio_line("place search in that city, beside a county", "us", m(page["place_search_us"]),
                     m(page["county_page_us"]), 3.0, paired_ratio(page["place_search_us"], page["county_page_us"]))
    table.ratio_line("  one found on two places only", "us", m(page["few_found_search_us"]),
                     m(page["county_page_us"]), None)
    # Names that find nothing as typed, read as pinyin or by their sound.
    for name, sample in (("pinyin joined in one box, beside a county", "joined_pinyin_us"),
                         ("pinyin five divisions share", "shared_pinyin_us"),
                         ("initials of a province", "initials_us"),
                         ("homophone across the country", "homophone_us"),
                         ("homophone in the third box of a city", "homophone_in_city_us")):
        table.ratio_line(name, "us", m(page[sample]), m(page["county_page_us"]), 3.0,
                         paired_ratio(page[sample], page["county_page_us"]))
    failures = clients["parallel_failed"][0] + clients["parallel_mixed"][0]
    table.absolute_line(f"{PARALLEL_CLIENTS} clients x {clients['parallel_pages'][0]:.0f} pages: failed, mixed", "",
                        failures, 0, lambda v: v == 0, "= 0")
    for name, unit, ours, alone in (("page latency p50", "ms", "parallel_p50_ms", "alone_p50_ms"),
                                    ("page latency p99", "ms", "parallel_p99_ms", "alone_p99_ms"),
                                    ("pages a second", "", "parallel_pages_per_s", "alone_pages_per_s")):
        table.absolute_line(f"  {name}, beside one client alone", unit, clients[ours][0], clients[alone][0],
                            lambda v: True, "(shown only)")
    # A connection the service's listening queue drops is retried a second later.
    table.absolute_line("  page latency max, beside one client alone", "ms", clients["parallel_max_ms"][0],
                        clients["alone_max_ms"][0], lambda v: v < 500, "< 500 ms")


def print_header():
    print(f"{'figure':<44} {'ours':>14} {'limit':>14} {'ratio':>8} {'goal':>13}  result")


def bench_env(build):
    runtime_dir = os.path.join(build, "bench-runtime")
    os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
    return dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime_dir)


def main():
    if sys.argv[1] == "service":
        build, national_url, national_data = sys.argv[2:5]
        table = Table()
        print_header()
        service_lines(table, build, bench_env(build), national_url, national_data)
        return 1 if table.missed else 0
    build, url, engine_json, national_url, national_data = sys.argv[1:6]
    env = bench_env(build)

    engine = engine_medians(engine_json)
    click = run([f"{build}/bench/window_bench", "click", url, str(CLICK_REPETITIONS)], env)
    stall = run([f"{build}/bench/window_bench", "stall", url, str(STALL_REPETITIONS)], env)
    idle_ours, idle_empty, idle_paints = idle_pairs(build, env)
    start = startup_rounds(build, env)

    m = statistics.median
    table = Table()
    print_header()
    for name, bench, goal in (("fetchResultPage, one 20-row page (fill)", "fetchResultPage_fill", 1.05),
                              ("discovery + listing, 10 pages (22 requests)", "runQueryWorker_10pages", 1.10)):
        table.ratio_line(name, "us", engine[bench]["ours_us"], engine[bench]["limit_us"], goal,
                         engine[bench]["ratio"])
    table.ratio_line("  the engine's GET alone, no page work", "us", engine["serviceGet_samePage"]["ours_us"],
                     engine["serviceGet_samePage"]["limit_us"], None, engine["serviceGet_samePage"]["ratio"])
    table.ratio_line("  the page work alone, beside the bare GET", "us", engine["pageWork_servedPage"]["real_time"],
                     engine["fetchResultPage_fill"]["limit_us"], None)
    table.ratio_line("GET click to list filled, window, 10 pages", "ms", m(click["click_to_filled_ms"]),
                     m(click["raw_22_gets_ms"]), 1.20,
                     paired_ratio(click["click_to_filled_ms"], click["raw_22_gets_ms"]))
    table.ratio_line("  beside the GETs with the window blocked", "ms", m(click["click_to_filled_ms"]),
                     m(click["raw_22_gets_blocking_ms"]), None,
                     paired_ratio(click["click_to_filled_ms"], click["raw_22_gets_blocking_ms"]))
    table.absolute_line("GUI tick gap p99 during 50-page discovery", "ms", stall["stall_p99_gap_ms"][0],
                        stall["idle_p99_gap_ms"][0], lambda v: v <= 5.0, "p99 <= 5 ms")
    table.absolute_line("GUI tick gap max during 50-page discovery", "ms", stall["stall_max_gap_ms"][0],
                        stall["idle_max_gap_ms"][0], lambda v: True, "(shown only)")
    table.ratio_line("idle CPU over 10 s, 1 ms timer ticking", "ms", idle_ours, idle_empty, 1.2)
    table.absolute_line("paint events while idle (after the 1st s)", "", idle_paints, 0, lambda v: v == 0,
                        "= 0")
    table.ratio_line("start-up to first frame", "ms", start["ours"][0], start["empty"][0], 1.2)
    table.ratio_line("peak RSS at the first frame", "MiB", start["ours"][1], start["empty"][1], 1.2)
    table.ratio_line("fillRows over a 1 MiB block", "us", engine["fillRows_1MiB"]["real_time"],
                     engine["findAndCopy_1MiB"]["real_time"], 3.0)
    service_lines(table, build, env, national_url, national_data)
    print()
    print("start-up phases, median ms (ours / empty window / like-for-like window): loading to main, "
          "QApplication, window, first frame")
    print("    " + "  ".join(f"{o:.1f} / {e:.1f} / {k:.1f}"
                             for o, e, k in zip(start["ours"][2], start["empty"][2], start["like"][2])))
    print(f"beside an empty window linked to libcurl and ALSA that shows the program's Chinese texts: "
          f"start-up {start['ours'][0]:.1f} / {start['like'][0]:.1f} ms = {start['ours'][0] / start['like'][0]:.2f}, "
          f"peak RSS {start['ours'][1]:.1f} / {start['like'][1]:.1f} MiB = {start['ours'][1] / start['like'][1]:.2f}")
    print(f"GUI fill after the listing's first row, median: {m(click['first_row_to_filled_ms']):.3f} ms; "
          f"paint events per 50-page discovery: {stall['stall_paints_per_discovery'][0]:.1f}")
    return 1 if table.missed else 0


if __name__ == "__main__":
    sys.exit(main())
