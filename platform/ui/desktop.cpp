/*
 * Connects the platform layer's hooks for sound, active window and notifications to their Qt and
 * D-Bus implementations. The hooks look up the application object at each call.
 */
#include "platform/ui/desktop.h"

#include "platform/processes.h"
#include "platform/system.h"
#include "platform/ui/notify_dbus.h"
#include "platform/ui/sheetsonscreen.h"

#include <QApplication>

namespace pl {
namespace {

void applicationBeep()
{
    // Without a QApplication, as under a plain QCoreApplication, this does nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

bool applicationHasActiveWindow()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeWindow();
}

NotificationTransport* sessionBus(LocalNotificationCenter& center) { return NotificationBus::connectSessionBus(center); }

}  // namespace

void installDesktopServices()
{
    setBeepSound(&applicationBeep);
    setHasActiveWindow(&applicationHasActiveWindow);
    setNotificationTransportFactory(&sessionBus);
    keepWindowsOnTheirScreen();
}

}  // namespace pl
