#!/usr/bin/env bash
# Typing and screen reading on a private 1920 x 1080 Xvfb, against xdotool:
#   - Send of 1,000 ASCII characters with SK_DELAY 0 into the probe client and into xterm:
#     characters per second from the first command to the last character received, and the
#     characters lost or changed; the same for "xdotool type --delay 0" on the same text, and
#     the ratio;
#   - GetPixelColor: reads per second in a script loop;
#   - GetRectCheckSum of the whole screen: milliseconds per call.
# Needs the x11_tests build (for tl_probe), xdotool and xterm (installed when missing, as root).
#   bench/compare/input_x11.sh [path/to/build/bin]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$top/build/bin}
if ! command -v xterm >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xterm >/dev/null
fi
exec env PYTHONPATH="$top/bench/compare" python3 - "$bin" <<'PY'
from privatex import die_with_us, script_writer, start_xvfb
import difflib, os, subprocess, sys, tempfile, threading, time

bin_dir = sys.argv[1]
console = os.path.join(bin_dir, "taskloom-console")
probe_path = os.path.join(bin_dir, "tl_probe")
for path in (console, probe_path):
    if not os.path.exists(path):
        sys.exit("missing %s: build the x11_tests and taskloom-console targets" % path)

# Printable ASCII in a fixed order, without "%" (a variable mark in script text).
alphabet = "".join(chr(c) for c in range(33, 127) if chr(c) != "%") + " "
TEXT = "".join(alphabet[(i * 7) % len(alphabet)] for i in range(1000)).strip(" ").ljust(1000, "x")
assert len(TEXT) == 1000

xvfb, display = start_xvfb("1920x1080x24")
env = dict(os.environ, DISPLAY=display)
children = [xvfb]
work = tempfile.mkdtemp()

script = script_writer(work)

def run_console(name, text):
    """Runs a script; returns its output lines with the monotonic time each arrived."""
    p = subprocess.Popen([console, "--desktop=x11", script(name, text)], env=env,
                         stdout=subprocess.PIPE, text=True, preexec_fn=die_with_us)
    lines = [(time.monotonic(), line.rstrip("\n")) for line in p.stdout]
    p.wait()
    return lines

def marks(lines):
    return {text: t for t, text in lines}

def lost(expected, received):
    matched = sum(b.size for b in difflib.SequenceMatcher(None, expected, received,
                                                          autojunk=False).get_matching_blocks())
    return len(expected) - matched + max(0, len(received) - len(expected))

try:
    # --- the probe, with a window to type into ---
    probe = subprocess.Popen([probe_path, "--display", display], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, preexec_fn=die_with_us)
    children.append(probe)
    typed, typed_lock = [], threading.Lock()
    replies = []
    def read_probe():
        for line in probe.stdout:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "typed" and parts[2] == "pad":
                with typed_lock:
                    typed.append((time.monotonic(), chr(int(parts[1], 16))
                                  if int(parts[1], 16) < 0x100 else "?"))
            elif parts and parts[0] in ("ready", "opened", "ok"):
                replies.append(parts)
    threading.Thread(target=read_probe, daemon=True).start()
    probe.stdin.write("open name=pad title=Pad pos=100,100 size=300,200\n")
    probe.stdin.flush()
    deadline = time.monotonic() + 10
    while not any(p[0] == "opened" for p in replies):
        if time.monotonic() > deadline:
            sys.exit("the probe did not open its window")
        time.sleep(0.01)
    pad_id = next(p[2] for p in replies if p[0] == "opened")

    def probe_received(since, count, settle=1.0):
        """Waits until the probe has reported count characters, or nothing comes for settle
        seconds; returns the text and the time of its last character."""
        last_change, seen = time.monotonic(), -1
        while True:
            with typed_lock:
                got = [(t, c) for t, c in typed if t >= since]
            if len(got) >= count:
                break
            if len(got) != seen:
                seen, last_change = len(got), time.monotonic()
            elif time.monotonic() - last_change > settle:
                break
            time.sleep(0.01)
        return "".join(c for _, c in got), (got[-1][0] if got else time.monotonic())

    # --- Send into the probe ---
    results = {}
    lines = run_console("probe.scp", "SetFocus>Pad\nLet>SK_DELAY=0\nWait>0.3\nSOWriteLn>start\n"
                        "Send>%s\nSOWriteLn>end\n" % TEXT)
    m = marks(lines)
    text, last = probe_received(m["start"], len(TEXT))
    results["taskloom into the probe"] = (len(TEXT) / (max(last, m["end"]) - m["start"]),
                                          lost(TEXT, text))

    # --- xdotool type into the probe ---
    subprocess.run(["xdotool", "windowfocus", "--sync", pad_id], env=env, check=True)
    time.sleep(0.3)
    t0 = time.monotonic()
    subprocess.run(["xdotool", "type", "--delay", "0", TEXT], env=env, check=True)
    done = time.monotonic()
    text, last = probe_received(t0, len(TEXT))
    results["xdotool into the probe"] = (len(TEXT) / (max(last, done) - t0), lost(TEXT, text))

    # --- both into xterm, each into an xterm of its own that copies its input to a file ---
    def xterm(title, target):
        p = subprocess.Popen(["xterm", "-T", title, "-geometry", "100x20+500+100", "-e", "sh",
                              "-c", "stty raw -echo; exec cat > '%s'" % target], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=die_with_us)
        children.append(p)
        for _ in range(500):
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], env=env,
                                   stdout=subprocess.PIPE, text=True).stdout.split()
            if found and os.path.exists(target):
                time.sleep(0.5)  # the shell has switched the terminal to raw mode
                return found[0]
            time.sleep(0.02)
        sys.exit("xterm did not start")

    def file_received(target, since, count, settle=1.0):
        last_change, seen = time.monotonic(), -1
        while True:
            size = os.path.getsize(target)
            if size >= count:
                break
            if size != seen:
                seen, last_change = size, time.monotonic()
            elif time.monotonic() - last_change > settle:
                break
            time.sleep(0.002)
        arrived = time.monotonic()
        with open(target, encoding="latin-1") as f:
            return f.read(), arrived

    ours_file = os.path.join(work, "ours.txt")
    xterm("Bench xterm ours", ours_file)
    lines = run_console("xterm.scp", "SetFocus>Bench xterm ours\nLet>SK_DELAY=0\nWait>0.3\n"
                        "SOWriteLn>start\nSend>%s\nSOWriteLn>end\n" % TEXT)
    m = marks(lines)
    text, arrived = file_received(ours_file, m["start"], len(TEXT))
    results["taskloom into xterm"] = (len(TEXT) / (max(arrived, m["end"]) - m["start"]),
                                      lost(TEXT, text))

    theirs_file = os.path.join(work, "theirs.txt")
    window = xterm("Bench xterm xdotool", theirs_file)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
    time.sleep(0.3)
    t0 = time.monotonic()
    subprocess.run(["xdotool", "type", "--delay", "0", TEXT], env=env, check=True)
    done = time.monotonic()
    text, arrived = file_received(theirs_file, t0, len(TEXT))
    results["xdotool into xterm"] = (len(TEXT) / (max(arrived, done) - t0), lost(TEXT, text))

    print("Send of %d ASCII characters, SK_DELAY 0 (characters per second, lost or changed):"
          % len(TEXT))
    for name, (rate, missing) in results.items():
        print("  %-26s %9.0f chars/s, %d lost" % (name + ":", rate, missing))
    for target in ("the probe", "xterm"):
        ours, theirs = results["taskloom into " + target][0], results["xdotool into " + target][0]
        print("  ratio into %-15s %.1fx" % (target + ":", ours / theirs))

    # --- GetPixelColor in a loop ---
    reads = 10000
    lines = run_console("pixels.scp", "SOWriteLn>start\nLet>k=0\nRepeat>k\nLet>k=k+1\n"
                        "GetPixelColor>5,5,c\nUntil>k=%d\nSOWriteLn>end\n" % reads)
    m = marks(lines)
    print("GetPixelColor: %.0f reads per second (%d reads, loop included)"
          % (reads / (m["end"] - m["start"]), reads))

    # --- GetRectCheckSum of the whole screen ---
    calls = 50
    lines = run_console("checksum.scp", "GetRectCheckSum>0,0,1919,1079,s\nSOWriteLn>start\n"
                        "Let>k=0\nRepeat>k\nLet>k=k+1\nGetRectCheckSum>0,0,1919,1079,s\n"
                        "Until>k=%d\nSOWriteLn>end\n" % calls)
    m = marks(lines)
    print("GetRectCheckSum of 1920 x 1080: %.2f ms per call (%d calls)"
          % ((m["end"] - m["start"]) * 1000 / calls, calls))
finally:
    for child in reversed(children):
        child.terminate()
    for child in children:
        try:
            child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            child.kill()
PY
