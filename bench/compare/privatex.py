"""A private Xvfb for the comparison scripts, and children that end with the script."""
import ctypes
import os
import signal
import subprocess
import sys

_libc = ctypes.CDLL(None)


def die_with_us():
    """preexec_fn for children: they end when the script does, however it ends."""
    _libc.prctl(1, signal.SIGTERM)


def start_xvfb(size):
    """Starts Xvfb with one screen of size ("WxHxD"); returns the process and its display
    name once it accepts connections (it writes its display number then)."""
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size,
                             "-nolisten", "tcp", "-noreset"], pass_fds=[w],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_us)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def script_writer(folder):
    """A function that writes a named script into folder and returns its path."""
    def script(name, text):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path
    return script
