#!/usr/bin/env bash
# How fast a waiting script notices a new window, and what waiting costs, against xdotool.
# On a private Xvfb with 200 other windows open (each with two child windows):
#   - from the moment a window with the awaited title is mapped to the moment WaitWindowOpen
#     returns (a whole taskloom-console process waiting for it), median and 90th percentile;
#   - the same for "xdotool search --sync --name" waiting for the same window, and the ratio;
#   - processor time of a console run that waits 10 s for a window that never comes.
# Pass --wm to run the same under openbox.
#   bench/compare/wait_window.sh [--wm] [path/to/taskloom-console]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
wm=0
if [ "${1:-}" = "--wm" ]; then
    wm=1
    shift
fi
console=${1:-$top/build/bin/taskloom-console}
exec env PYTHONPATH="$top/bench/compare" python3 - "$console" "$wm" <<'PY'
from privatex import die_with_us, script_writer, start_xvfb
import ctypes, os, select, statistics, subprocess, sys, tempfile, time

console, use_wm = sys.argv[1], sys.argv[2] == "1"
RUNS, XDOTOOL_RUNS, OTHERS = 40, 12, 200

xvfb, display = start_xvfb("1280x1024x24")
env = dict(os.environ, DISPLAY=display)
children = [xvfb]

try:
    # --- windows through Xlib ---
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                      ctypes.c_ulong]
    for name in ("XStoreName",):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x.XOpenDisplay(display.encode())
    root = x.XDefaultRootWindow(dpy)

    if use_wm:
        children.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         preexec_fn=die_with_us))
        time.sleep(1.5)

    def window(title, parent=None, mapped=True):
        w = x.XCreateSimpleWindow(dpy, parent or root, 10, 10, 120, 80, 0, 0, 0xFFFFFF)
        if title:
            x.XStoreName(dpy, w, title.encode())
        if mapped:
            x.XMapWindow(dpy, w)
        return w

    for i in range(OTHERS):
        top = window("Other window %d" % i)
        window(None, top)
        window(None, top)
    x.XSync(dpy, 0)
    time.sleep(1.0 if use_wm else 0.2)

    work = tempfile.mkdtemp()
    script = script_writer(work)

    def read_line(pipe, deadline=30):
        line = pipe.readline()
        if not line:
            raise SystemExit("the process under test ended early")
        return line

    # --- Taskloom: a console run waiting for the title ---
    ours = []
    for i in range(RUNS):
        # A first search reads the desktop; "ready" then means the wait is about to begin.
        path = script("wait%d.scp" % i, "GetWindowHandle>Warm-up,h\nSOWriteLn>ready\n"
                      "WaitWindowOpen>Target %d\nSOWriteLn>done\n" % i)
        p = subprocess.Popen([console, "--desktop=x11", path], env=env, stdout=subprocess.PIPE,
                             preexec_fn=die_with_us)
        read_line(p.stdout)
        time.sleep(0.15)  # well inside the wait
        t0 = time.monotonic_ns()
        w = window("Target %d" % i)
        x.XFlush(dpy)
        read_line(p.stdout)
        ours.append((time.monotonic_ns() - t0) / 1e6)
        p.wait()
        x.XDestroyWindow(dpy, w)
        x.XSync(dpy, 0)

    # --- xdotool waiting for the same kind of window ---
    theirs, xdo_failures = [], 0
    for i in range(XDOTOOL_RUNS):
        p = subprocess.Popen(["xdotool", "search", "--sync", "--name", "^Xdo target %d$" % i],
                             env=env, stdout=subprocess.PIPE, preexec_fn=die_with_us)
        time.sleep(0.15)
        t0 = time.monotonic_ns()
        w = window("Xdo target %d" % i)
        x.XFlush(dpy)
        # xdotool dies of X errors when a window vanishes under its search (seen under openbox).
        if p.stdout.readline():
            theirs.append((time.monotonic_ns() - t0) / 1e6)
        else:
            xdo_failures += 1
        p.wait()
        x.XDestroyWindow(dpy, w)
        x.XSync(dpy, 0)

    # --- processor time of a 10 s wait that nothing ends, and of the same run without it ---
    def cpu_of(text, name):
        start = time.monotonic()
        p = subprocess.Popen([console, "--desktop=x11", script(name, text)], env=env,
                             preexec_fn=die_with_us)
        _, _, usage = os.wait4(p.pid, 0)
        return usage.ru_utime + usage.ru_stime, time.monotonic() - start
    cpu, wall = cpu_of("Let>WW_TIMEOUT=10\nWaitWindowOpen>Never comes\n", "never.scp")
    base, _ = cpu_of("Let>WW_TIMEOUT=0.001\nWaitWindowOpen>Never comes\n", "once.scp")

    def q(values, fraction):
        values = sorted(values)
        return values[min(len(values) - 1, int(fraction * len(values)))]
    print("desktop: Xvfb%s, %d other top-level windows with 2 children each"
          % (" + openbox" if use_wm else "", OTHERS))
    print("taskloom WaitWindowOpen: median %.2f ms, p90 %.2f ms, max %.2f ms (%d runs)"
          % (statistics.median(ours), q(ours, 0.9), max(ours), len(ours)))
    if not theirs:
        sys.exit("xdotool died of X errors in every run")
    print("xdotool search --sync:   median %.2f ms, p90 %.2f ms (%d runs%s)"
          % (statistics.median(theirs), q(theirs, 0.9), len(theirs),
             ", %d more died of X errors" % xdo_failures if xdo_failures else ""))
    print("ratio (median): %.0fx faster" % (statistics.median(theirs) / statistics.median(ours)))
    print("waiting 10 s for a window that never comes: %.3f s CPU in %.2f s wall = %.2f%% of one core"
          % (cpu, wall, 100.0 * cpu / wall))
    print("  of which start-up and the first reading of the desktop: %.3f s; the wait itself: %.2f%%"
          % (base, 100.0 * max(cpu - base, 0) / wall))
finally:
    for c in reversed(children):
        c.terminate()
        try:
            c.wait(5)
        except subprocess.TimeoutExpired:
            c.kill()
PY
