#!/usr/bin/env bash
# Hot-key latency on a private Xvfb, against xbindkeys: from an XTest press of Ctrl+Shift+F7
# (sent by another client, as a keyboard would) to
#   - our backend's hot-key handler, and to the first line of a LoomScript macro that the
#     handler runs (taskloom_hotkey_latency, medians over 200 presses);
#   - the command xbindkeys runs for the same binding writing a line to a pipe (the same
#     presses, sent from here through XTest; xdotool types the warm-up press);
# and the ratios. Needs xbindkeys and xdotool (installed when missing, as root).
#   bench/compare/hotkey_x11.sh [path/to/build/bin]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$top/build/bin}
for tool in xbindkeys xdotool; do
    if ! command -v "$tool" >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" \
            >/dev/null
    fi
done
exec env PYTHONPATH="$top/bench/compare" python3 - "$bin" <<'PY'
from privatex import die_with_us, start_xvfb
import ctypes, os, re, select, statistics, subprocess, sys, tempfile, time

bin_dir = sys.argv[1]
latency = os.path.join(bin_dir, "taskloom_hotkey_latency")
if not os.path.exists(latency):
    sys.exit("missing %s: build the taskloom_hotkey_latency target" % latency)
PRESSES = 200

xvfb, display = start_xvfb("1024x768x24")
env = dict(os.environ, DISPLAY=display)
children = [xvfb]
work = tempfile.mkdtemp()

try:
    # --- ours ---
    out = subprocess.run([latency, "--display", display, "--presses", str(PRESSES)], env=env,
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    ours = {}
    for line in out.splitlines():
        m = re.match(r"press to (.*?):\s+median ([\d.]+) ms", line)
        if m:
            ours[m.group(1)] = float(m.group(2))

    # --- xbindkeys: its command writes a line into a pipe we read ---
    fifo = os.path.join(work, "hits")
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)  # stays open: writers never block
    rc = os.path.join(work, "xbindkeysrc")
    with open(rc, "w") as f:
        f.write('"echo hit > %s"\n  control+shift + F7\n' % fifo)
    children.append(subprocess.Popen(["xbindkeys", "-n", "-f", rc], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=die_with_us))

    def hit(timeout):
        ready, _, _ = select.select([reader], [], [], timeout)
        if not ready:
            return False
        os.read(reader, 4096)
        return True

    # Warm-up through xdotool, until xbindkeys has its grab.
    deadline = time.monotonic() + 10
    while True:
        subprocess.run(["xdotool", "key", "ctrl+shift+F7"], env=env, check=True)
        if hit(0.5):
            break
        if time.monotonic() > deadline:
            sys.exit("xbindkeys did not answer the hot key")

    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    keys = [x11.XKeysymToKeycode(dpy, sym) for sym in (0xFFE3, 0xFFE1, 0xFFC4)]  # Ctrl Shift F7

    theirs = []
    for _ in range(PRESSES):
        t0 = time.monotonic()
        for code in keys:
            xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
        x11.XFlush(dpy)
        if not hit(5):
            sys.exit("xbindkeys missed a press")
        theirs.append((time.monotonic() - t0) * 1000)
        for code in reversed(keys):
            xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        x11.XSync(dpy, 0)
        time.sleep(0.002)
    peer = statistics.median(theirs)

    print("Hot-key press to first action, median of %d presses:" % PRESSES)
    print("  taskloom, press to handler:            %8.3f ms" % ours["handler"])
    print("  taskloom, press to first macro line:   %8.3f ms" % ours["first macro line"])
    print("  xbindkeys, press to its command's line: %7.3f ms" % peer)
    print("  ratio xbindkeys / taskloom (handler):     %.1fx" % (peer / ours["handler"]))
    print("  ratio xbindkeys / taskloom (macro line):  %.1fx" % (peer / ours["first macro line"]))
finally:
    for child in reversed(children):
        child.terminate()
    for child in children:
        try:
            child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            child.kill()
PY
