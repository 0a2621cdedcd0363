// The CLIPBOARD selection of the X11 backend, on a connection of its own. Setting the
// clipboard makes us its owner; other programs' requests are answered whenever the event loop
// runs (text as UTF-8 and as the legacy string; images as PNG and BMP; large data in
// increments). At the end a running clipboard manager is handed the contents to keep.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <X11/Xlib.h>

namespace tl::x11 {

class X11Clipboard {
public:
    // Opens its own connection to the display; nullptr when it cannot.
    static std::unique_ptr<X11Clipboard> open(const QByteArray& display);
    ~X11Clipboard();

    // The clipboard's text (ours, or asked of the owner); nothing when there is none.
    std::optional<QString> text();
    bool setText(const QString& text);
    bool setImage(const QImage& image);
    // Answers the requests and transfers that are waiting.
    void pump();
    // Hands the contents to the clipboard manager, if one runs and we own the clipboard;
    // waits at most the time given. True when the manager took them.
    bool handOver(int timeoutMs);

private:
    X11Clipboard(Display* dpy, ::Window window);
    bool own();
    Time serverTime();
    void handle(XEvent& event);
    void answer(const XSelectionRequestEvent& request);
    // Writes one target to a property of the requestor; false when we cannot give it.
    bool put(::Window requestor, Atom property, Atom target);
    void continueTransfer(const XPropertyEvent& event);
    // Waits for our SelectionNotify of a conversion, answering requests meanwhile.
    bool waitForNotify(Atom selection, int timeoutMs, XSelectionEvent& result);
    std::optional<QByteArray> convert(Atom target);
    std::optional<QByteArray> readProperty(Atom& type);
    QByteArray dataOf(Atom target) const;

    struct Transfer {
        ::Window requestor;
        Atom property;
        Atom type;
        QByteArray data;
        qsizetype sent = 0;
    };

    Display* dpy_;
    ::Window window_;
    Atom clipboard_, targets_, timestamp_, multiple_, utf8_, textAtom_, plain_, plainUtf8_;
    Atom png_, bmp_, incr_, property_, manager_, saveTargets_, atomPair_;
    bool owned_ = false;
    Time ownedSince_ = CurrentTime;
    std::optional<QString> text_;
    QImage image_;
    mutable std::map<Atom, QByteArray> encoded_;  // images, encoded once per format
    std::vector<Transfer> transfers_;
    qsizetype chunk_ = 0;
};

}  // namespace tl::x11
