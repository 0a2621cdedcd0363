/*
 * Opens the desktop that a console run drives, chosen by name or, when the name is empty, by what
 * the machine offers: x11 when $DISPLAY is set, else xvfb when Xvfb is installed, else the
 * simulated desktop. The private X server lives in the same DesktopChoice as the desktop, so the
 * two are torn down together.
 */
#include "app/console/desktopchoice.h"

#include <QFileInfo>

#include "platform/sim/scene.h"
#include "platform/sim/simdesktop.h"
#include "platform/x11/x11desktop.h"
#include "platform/x11/xvfbserver.h"

// The desktop goes first, so a private X server it may be connected to is stopped only after it is
// gone.
DesktopChoice::~DesktopChoice() {
    desktop.reset();
    xvfb.reset();
}

std::unique_ptr<DesktopChoice> OpenDesktop(const QString& nameIn, QString* error) {
    QString name = nameIn;
    if (name.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            name = QStringLiteral("x11");
        else if (XvfbServer::installed())
            name = QStringLiteral("xvfb");
        else
            name = QStringLiteral("sim");
    }
    auto choice = std::make_unique<DesktopChoice>();
    if (name == QLatin1String("sim") || name.startsWith(QLatin1String("sim:"))) {
        auto sim = std::make_unique<tl::sim::SimDesktop>();
        sim->setInputLogging(false);  // nobody reads it here
        // "sim:PATH" loads that scene, and a bare "sim" starts empty. A failed load leaves the
        // message in *error and returns nullptr.
        if (name.size() > 4 && !tl::sim::LoadScene(*sim, name.mid(4), error)) return nullptr;
        choice->desktop = std::move(sim);
        return choice;
    }
    QString display;
    if (name == QLatin1String("xvfb")) {
        choice->xvfb = std::make_unique<XvfbServer>();
        if (!choice->xvfb->start()) {
            *error = choice->xvfb->error();
            return nullptr;
        }
        // Plain x11 leaves display empty, while xvfb passes the display of the server it just
        // started.
        display = choice->xvfb->display();
    } else if (name != QLatin1String("x11")) {
        *error = QStringLiteral("unknown desktop: %1 (use x11, xvfb or sim)").arg(name);
        return nullptr;
    }
    choice->desktop = tl::x11::X11Desktop::open(display, error);
    if (!choice->desktop) return nullptr;
    return choice;
}
