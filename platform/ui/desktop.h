#pragma once

// The services of a program with windows: the alert sound, the active window, the session bus that
// carries the distributed notifications, and windows, sheets and dialogs kept whole on their screen.
// Called once at start-up, after the application object is made; a program that never calls it (a
// headless one) is silent, never the front process, and posts its distributed notifications in-process
// only.
namespace pl {

void installDesktopServices();

}  // namespace pl
