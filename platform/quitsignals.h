#pragma once

namespace pl {

// Turns SIGINT, SIGTERM and SIGHUP into a clean QCoreApplication::quit() on the main thread.
void quitOnTerminationSignals();

}  // namespace pl
