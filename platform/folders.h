#pragma once
#include <QString>

// The folders the programs keep their own data in, and where other applications' data is looked for.
// Everything follows $HOME and the XDG variables, so that tests redirect them by the environment.
namespace pl {

QString homeFolder();
// $XDG_CONFIG_HOME/Sorvane: one property list per preference domain.
QString preferencesFolder();
// $XDG_STATE_HOME/Sorvane: what the program keeps between its runs (logs, lists of its own).
QString stateFolder();
// $XDG_STATE_HOME/Sorvane/Logs: the text logs of the move engine.
QString logsFolder();
// $XDG_STATE_HOME/Sorvane/crash-reports: the reports the program leaves when it crashes.
QString crashReportsFolder();
// $XDG_DATA_HOME (the home volume's Trash and other data live below it).
QString dataFolder();
// The folder below which other applications' data is looked for in its Mac layout
// ("Library/Preferences/...", "Music/iTunes/..."): the home folder unless set otherwise.
QString macHomeFolder();
void setMacHomeFolder(const QString& folder);  // empty: back to the home folder

}  // namespace pl
