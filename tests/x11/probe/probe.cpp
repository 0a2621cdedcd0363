// tl_probe: a small X client the X11 tests and benchmarks drive through standard input. It
// opens windows with chosen titles, classes, children and visibility, changes and closes them,
// answers close requests, and reports the keys and clicks its windows receive.
//
// Commands, one a line (values may be "quoted", with \" and \\ inside):
//   open name=N [title=T] [class=C] [parent=P] [pos=X,Y] [size=W,H] [hidden] [latin1] [nopid]
//        [nodelete]                           -> opened N <id> <monotonic microseconds of the map>
//   retitle name=N title=T | map name=N | unmap name=N | destroy name=N | raise name=N
//   sync | quit                              -> ok
// Unprompted: "closed N" after a close request, "key <keysym> N", "button <n> N", and for
// every key press that is no modifier "typed <hex keysym with the modifiers applied> N", and
// for every key press that gives text through the input method "text <hex of its UTF-8> N".
#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display* g_dpy = nullptr;
std::map<std::string, Window> g_byName;
std::map<Window, std::string> g_byId;
Atom g_wmProtocols, g_wmDelete, g_netWmName, g_utf8, g_netWmPid;
// The input method (Xlib's own when no server runs) and an input context for each window.
XIM g_im = nullptr;
std::map<Window, XIC> g_ics;

// A UTF-8 locale for the input method: the user's when it is one, else C.UTF-8.
void OpenInputMethod() {
    const char* wanted[] = {"", "C.UTF-8", "en_US.UTF-8"};
    for (const char* locale : wanted) {
        if (std::setlocale(LC_CTYPE, locale) && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 &&
            XSupportsLocale())
            break;
    }
    // The server XMODIFIERS names may not run here: then Xlib's built-in method serves.
    for (const char* modifiers : {"", "@im=none"}) {
        XSetLocaleModifiers(modifiers);
        g_im = XOpenIM(g_dpy, nullptr, nullptr, nullptr);
        if (g_im) return;
    }
    std::fprintf(stderr, "tl_probe: no input method\n");
}

XIC InputContext(Window w) {
    if (!g_im) return nullptr;
    XIC ic = XCreateIC(g_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w,
                       XNFocusWindow, w, nullptr);
    if (!ic) return nullptr;
    long events = 0;
    XGetICValues(ic, XNFilterEvents, &events, nullptr);
    XSelectInput(g_dpy, w,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | StructureNotifyMask |
                     FocusChangeMask | events);
    XSetICFocus(ic);
    return ic;
}

long long NowMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Splits "key=value key2="quoted value" flag" into pairs; a flag has an empty value.
std::map<std::string, std::string> Words(const std::string& line, std::string& command) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    auto skip = [&] {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
    };
    skip();
    while (pos < line.size() && line[pos] != ' ')
        command += line[pos++];
    while (true) {
        skip();
        if (pos >= line.size()) break;
        std::string key, value;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '=')
            key += line[pos++];
        if (pos < line.size() && line[pos] == '=') {
            ++pos;
            if (pos < line.size() && line[pos] == '"') {
                for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
                    if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
                    value += line[pos];
                }
                ++pos;
            } else {
                while (pos < line.size() && line[pos] != ' ')
                    value += line[pos++];
            }
        }
        out[key] = value;
    }
    return out;
}

// The title as _NET_WM_NAME (UTF-8) and WM_NAME, or only as a Latin-1 WM_NAME.
void SetTitle(Window w, const std::string& title, bool latin1) {
    if (latin1) {
        // The UTF-8 of the command line as ISO 8859-1 bytes (characters past U+00FF as "?").
        std::string bytes;
        for (size_t i = 0; i < title.size(); ++i) {
            const unsigned char c = title[i];
            if (c < 0x80) {
                bytes += char(c);
            } else if ((c & 0xE0) == 0xC0 && i + 1 < title.size()) {
                const unsigned code = ((c & 0x1F) << 6) | (title[++i] & 0x3F);
                bytes += code < 0x100 ? char(code) : '?';
            } else if ((c & 0xC0) != 0x80) {
                bytes += '?';
            }
        }
        XDeleteProperty(g_dpy, w, g_netWmName);
        XChangeProperty(g_dpy, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        return;
    }
    XChangeProperty(g_dpy, w, g_netWmName, g_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XChangeProperty(g_dpy, w, XA_WM_NAME, g_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

void Open(std::map<std::string, std::string>& a) {
    const std::string name = a["name"];
    const bool child = a.count("parent") != 0;
    const Window parent = child ? g_byName[a["parent"]] : DefaultRootWindow(g_dpy);
    int x = 10, y = 10;
    unsigned width = 200, height = 100;
    if (a.count("pos")) std::sscanf(a["pos"].c_str(), "%d,%d", &x, &y);
    if (a.count("size")) std::sscanf(a["size"].c_str(), "%u,%u", &width, &height);
    const Window w = XCreateSimpleWindow(g_dpy, parent, x, y, width, height, 0,
                                         BlackPixel(g_dpy, 0), WhitePixel(g_dpy, 0));
    XSelectInput(g_dpy, w, KeyPressMask | ButtonPressMask | StructureNotifyMask);
    if (a.count("title")) SetTitle(w, a["title"], a.count("latin1") != 0);
    if (a.count("class")) {
        XClassHint hint{const_cast<char*>(name.c_str()), const_cast<char*>(a["class"].c_str())};
        XSetClassHint(g_dpy, w, &hint);
    }
    if (!child) {
        if (!a.count("nodelete")) XSetWMProtocols(g_dpy, w, &g_wmDelete, 1);
        if (!a.count("nopid")) {
            const long pid = getpid();
            XChangeProperty(g_dpy, w, g_netWmPid, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            XChangeProperty(g_dpy, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<unsigned char*>(host), int(std::strlen(host)));
        }
        // The position is the user's choice, so a window manager keeps it.
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        XSetWMNormalHints(g_dpy, w, &hints);
    }
    if (XIC ic = InputContext(w)) g_ics[w] = ic;
    g_byName[name] = w;
    g_byId[w] = name;
    const long long mappedAt = NowMicros();
    if (!a.count("hidden")) XMapWindow(g_dpy, w);
    XSync(g_dpy, False);
    Say("opened " + name + " " + std::to_string(w) + " " + std::to_string(mappedAt));
}

void ForgetInputContext(Window w) {
    const auto ic = g_ics.find(w);
    if (ic == g_ics.end()) return;
    XDestroyIC(ic->second);
    g_ics.erase(ic);
}

// The text the input method gives for a key press, as hex of its UTF-8 bytes.
void ReportText(XKeyEvent& key, const std::string& name) {
    const auto ic = g_ics.find(key.window);
    if (ic == g_ics.end()) return;
    std::vector<char> bytes(64);
    KeySym sym = NoSymbol;
    Status status = 0;
    int length =
        Xutf8LookupString(ic->second, &key, bytes.data(), int(bytes.size()), &sym, &status);
    if (status == XBufferOverflow) {
        bytes.resize(size_t(length));
        length =
            Xutf8LookupString(ic->second, &key, bytes.data(), int(bytes.size()), &sym, &status);
    }
    if ((status != XLookupChars && status != XLookupBoth) || length <= 0) return;
    std::string hex;
    for (int i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[size_t(i)]));
        hex += pair;
    }
    Say("text " + hex + " " + name);
}

bool Command(const std::string& line) {
    std::string command;
    std::map<std::string, std::string> a = Words(line, command);
    const auto named = g_byName.find(a["name"]);
    const Window w = named == g_byName.end() ? 0 : named->second;
    if (command == "open") {
        Open(a);
        return true;
    }
    if (command == "quit") return false;
    if (command != "sync" && w == 0) {
        Say("error no window " + a["name"]);
        return true;
    }
    if (command == "retitle") {
        SetTitle(w, a["title"], a.count("latin1") != 0);
    } else if (command == "map") {
        XMapWindow(g_dpy, w);
    } else if (command == "unmap") {
        XUnmapWindow(g_dpy, w);
    } else if (command == "raise") {
        XRaiseWindow(g_dpy, w);
    } else if (command == "destroy") {
        ForgetInputContext(w);
        XDestroyWindow(g_dpy, w);
        g_byId.erase(w);
        g_byName.erase(a["name"]);
    } else if (command != "sync") {
        Say("error unknown command " + command);
        return true;
    }
    XSync(g_dpy, False);
    Say("ok");
    return true;
}

// filtered: the input method took the event (a key of a compose sequence, say).
void Event(XEvent& e, bool filtered) {
    const auto named = g_byId.find(e.xany.window);
    const std::string name = named == g_byId.end() ? "?" : named->second;
    if (e.type == ClientMessage && e.xclient.message_type == g_wmProtocols &&
        Atom(e.xclient.data.l[0]) == g_wmDelete) {
        ForgetInputContext(e.xclient.window);
        XDestroyWindow(g_dpy, e.xclient.window);
        XSync(g_dpy, False);
        g_byId.erase(e.xclient.window);
        g_byName.erase(name);
        Say("closed " + name);
    } else if (e.type == KeyPress) {
        XKeyEvent key = e.xkey;
        const KeySym sym = XLookupKeysym(&key, 0);
        const char* text = XKeysymToString(sym);
        Say(std::string("key ") + (text ? text : "?") + " " + name);
        char bytes[32];
        KeySym typed = NoSymbol;
        XLookupString(&key, bytes, sizeof bytes, &typed, nullptr);
        if (typed != NoSymbol && !IsModifierKey(typed)) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(typed));
            Say(std::string("typed ") + hex + " " + name);
        }
        if (!filtered) ReportText(e.xkey, name);
    } else if (e.type == MappingNotify) {
        // Keys lent to characters change the mapping: read it again before the next key.
        XMappingEvent mapping = e.xmapping;
        XRefreshKeyboardMapping(&mapping);
    } else if (e.type == ButtonPress) {
        Say("button " + std::to_string(e.xbutton.button) + " " + name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* display = argc > 2 && std::strcmp(argv[1], "--display") == 0 ? argv[2] : nullptr;
    g_dpy = XOpenDisplay(display);
    if (!g_dpy) {
        std::fprintf(stderr, "tl_probe: cannot open the display\n");
        return 2;
    }
    g_wmProtocols = XInternAtom(g_dpy, "WM_PROTOCOLS", False);
    g_wmDelete = XInternAtom(g_dpy, "WM_DELETE_WINDOW", False);
    g_netWmName = XInternAtom(g_dpy, "_NET_WM_NAME", False);
    g_utf8 = XInternAtom(g_dpy, "UTF8_STRING", False);
    g_netWmPid = XInternAtom(g_dpy, "_NET_WM_PID", False);
    OpenInputMethod();
    Say("ready " + std::to_string(getpid()));
    std::string pending;
    while (true) {
        while (XPending(g_dpy)) {
            XEvent e;
            XNextEvent(g_dpy, &e);
            // Key presses are reported even when the input method takes them; anything else it
            // takes is its own business.
            const bool filtered = XFilterEvent(&e, None) == True;
            if (!filtered || e.type == KeyPress) Event(e, filtered);
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(g_dpy), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, size_t(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!Command(line)) {
                XCloseDisplay(g_dpy);
                return 0;
            }
        }
    }
    XCloseDisplay(g_dpy);
    return 0;
}
