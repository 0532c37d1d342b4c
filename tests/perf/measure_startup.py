#!/usr/bin/env python3
"""Start-up cost of the application next to a bare Qt Widgets window, as a user meets it.

Launches each program in turn under Xvfb, `--runs` times (default 10), each launch a first one (a
fresh, empty XDG_CONFIG_HOME), and prints the medians of:

- start -> map: from just before the process is started until its first window is mapped;
- start -> first frame: until the first drawing into that window (the X server's DAMAGE report; Qt
  windows have no server-drawn background, so this is the first frame the program put there);
- RSS: the resident memory of the process `--settle` seconds (default 3) after the map, and its
  thread count at that moment;

with each program's ratio to the bare window. The bare window (tests/perf/BareWindow.cpp, target
`bare_window`) is a QWidget of the main window's size, nothing else, on the same Qt. Both are timed
the same way, from outside. Every program given with --app is measured in the same alternation, so
an old and a new build can be compared in one run:

    cmake --build --preset dev --target keyloom bare_window
    python3 tests/perf/measure_startup.py
    python3 tests/perf/measure_startup.py --app /path/to/old/keyloom --app build/dev/keyloom

Nothing else should run on the chosen display. Needs Xvfb and the X11 and Xdamage client libraries.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import xlib  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
SCREEN = (1440, 900)


def status_fields(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()
    return int(fields["VmRSS"][0]) / 1024, int(fields["Threads"][0])


def launch(exe, watcher, env, settle):
    """One first launch: (start -> map, start -> first frame, RSS, threads), times in ms."""
    watcher.reset()
    start = time.monotonic()
    proc = subprocess.Popen([str(exe)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not watcher.wait(lambda: watcher.first_map() is not None, 30):
            raise RuntimeError(f"{exe} mapped no window")
        window, mapped = watcher.first_map()
        if not watcher.wait(lambda: window in watcher.painted, 30):
            raise RuntimeError(f"{exe} drew nothing into its window")
        painted = watcher.painted[window]
        time.sleep(max(0.0, mapped + settle - time.monotonic()))
        rss, threads = status_fields(proc.pid)
    finally:
        xlib.stop_process(proc)
    return 1000 * (mapped - start), 1000 * (painted - start), rss, threads


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--app", type=Path, action="append", help="application to measure (repeatable);"
                        " default build/dev/keyloom")
    parser.add_argument("--bare", type=Path, default=ROOT / "build" / "dev" / "tests" / "perf" / "bare_window")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds after the map when memory is read")
    parser.add_argument("--display", help="X display to start Xvfb on, e.g. :33; default a free one")
    args = parser.parse_args()

    apps = args.app or [ROOT / "build" / "dev" / "keyloom"]
    programs = [("bare Qt window", args.bare)] + [(str(app), app) for app in apps]
    for _, exe in programs:
        if not os.access(exe, os.X_OK):
            sys.exit(f"{exe} is missing: build it first (cmake --build --preset dev)")
    if not shutil.which("Xvfb"):
        sys.exit("Xvfb is missing: run scripts/install-deps.sh")

    xvfb, display_name = xlib.start_xvfb(SCREEN, args.display)
    home = Path(tempfile.mkdtemp(prefix="keyloom-startup-"))
    results = {name: [] for name, _ in programs}
    try:
        xlib.init_threads()
        watcher = xlib.WindowWatcher(display_name)
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700)
        base_env = dict(os.environ, DISPLAY=display_name, QT_QPA_PLATFORM="xcb", HOME=str(home),
                        XDG_RUNTIME_DIR=str(runtime), XDG_CACHE_HOME=str(home / "cache"))
        for name in ("WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"):
            base_env.pop(name, None)
        # One launch of each, unmeasured, so that the file cache and the font cache are warm for all.
        for name, exe in programs:
            launch(exe, watcher, dict(base_env, XDG_CONFIG_HOME=str(home / "warm-up" / name.replace("/", "_"))),
                   0.5)
        for run in range(args.runs):
            for index, (name, exe) in enumerate(programs):
                config = home / f"config-{run}-{index}"  # a first launch each time
                results[name].append(launch(exe, watcher, dict(base_env, XDG_CONFIG_HOME=str(config)), args.settle))
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)

    medians = {name: [statistics.median(run[i] for run in runs) for i in range(4)] for name, runs in results.items()}
    bare = medians[programs[0][0]]
    print(f"{args.runs} alternating first launches on Xvfb {display_name} ({SCREEN[0]}x{SCREEN[1]}), medians:")
    print(f"{'':>48}  {'start->map':>16}  {'start->frame':>16}  {f'RSS {args.settle:g} s after map':>22}  threads")
    for name, _ in programs:
        m = medians[name]
        cells = [f"{m[0]:.1f} ms", f"{m[1]:.1f} ms", f"{m[2]:.1f} MiB"]
        if m is not bare:
            cells = [f"{cell} ({m[i] / bare[i]:.2f}x)" for i, cell in enumerate(cells)]
        label = name if len(name) <= 48 else "..." + name[-45:]
        print(f"{label:>48}  {cells[0]:>16}  {cells[1]:>16}  {cells[2]:>22}  {m[3]:>7.0f}")
    print("targets: map <= 1.8x, first frame <= 2x, RSS <= 1.4x the bare window's")


if __name__ == "__main__":
    main()
