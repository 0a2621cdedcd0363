// The desktop a console run works on: x11 ($DISPLAY), xvfb (a private server for the run) or
// sim (the simulated desktop).
#pragma once

#include <QString>
#include <memory>

#include "platform/desktop.h"

class XvfbServer;

struct DesktopChoice {
    std::unique_ptr<XvfbServer> xvfb;  // stopped after the desktop is gone
    std::unique_ptr<tl::Desktop> desktop;
    ~DesktopChoice();
};

// Opens the desktop named by --desktop (empty: the default); nullptr with *error on failure.
std::unique_ptr<DesktopChoice> OpenDesktop(const QString& name, QString* error);
