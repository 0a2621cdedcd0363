// Scene files: the starting state of a simulated desktop, in a small line-based text format
// (windows with their children, titles, classes, states, processes; the screen and pixels).
//
//   # comment
//   screen 1024 768
//   window title="Untitled - Notepad" class=Notepad pos=10,10 size=640,480 foreground
//     window class=Edit text="Hello" focus
//   window title="Helper" class=Helper hidden
//   pixel 10,10 255
//
// A window line indented deeper than the window above it is that window's child; top-level
// windows are listed from the top of the z-order down, children in enumeration order.
#pragma once

#include <QString>

namespace tl::sim {

class SimDesktop;

// Builds the scene text into the desktop. False with *error set to "line N: what" on the first
// fault; the desktop then holds the scene up to that line.
bool ApplyScene(SimDesktop& desktop, const QString& text, QString* error);

// Reads a scene file (UTF-8) into the desktop; the error names the file's problem.
bool LoadScene(SimDesktop& desktop, const QString& path, QString* error);

}  // namespace tl::sim
