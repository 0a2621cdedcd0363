#include "app/console/desktopchoice.h"

#include <QFileInfo>

#include "platform/sim/scene.h"
#include "platform/sim/simdesktop.h"
#include "platform/x11/x11desktop.h"
#include "platform/x11/xvfbserver.h"

DesktopChoice::~DesktopChoice() {
    desktop.reset();
    xvfb.reset();
}

std::unique_ptr<DesktopChoice> OpenDesktop(const QString& specIn, QString* error) {
    QString spec = specIn;
    if (spec.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            spec = QStringLiteral("x11");
        else if (XvfbServer::installed())
            spec = QStringLiteral("xvfb");
        else
            spec = QStringLiteral("sim");
    }
    auto choice = std::make_unique<DesktopChoice>();
    if (spec == QLatin1String("sim") || spec.startsWith(QLatin1String("sim:"))) {
        auto sim = std::make_unique<tl::sim::SimDesktop>();
        if (spec.size() > 4 && !tl::sim::LoadScene(*sim, spec.mid(4), error)) return nullptr;
        choice->desktop = std::move(sim);
        return choice;
    }
    QString display;
    if (spec == QLatin1String("xvfb")) {
        choice->xvfb = std::make_unique<XvfbServer>();
        if (!choice->xvfb->start()) {
            *error = choice->xvfb->error();
            return nullptr;
        }
        display = choice->xvfb->display();
    } else if (spec != QLatin1String("x11")) {
        *error = QStringLiteral("unknown desktop: %1 (use x11, xvfb or sim)").arg(spec);
        return nullptr;
    }
    choice->desktop = tl::x11::X11Desktop::open(display, error);
    if (!choice->desktop) return nullptr;
    return choice;
}
