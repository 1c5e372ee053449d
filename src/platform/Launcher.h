#pragma once
// Starting outside programs: fire and forget. A program is started detached
// with an argument list, never through a shell, so a path with blanks,
// quotes or ';' stays one argument. Nothing is shown when a program cannot
// start; the functions report it by their result.
#include <QString>
#include <QStringList>

#include <functional>

namespace zu {

// Starts program detached with args. False when it could not be started.
bool StartDetached(const QString& program, const QStringList& args = {});

// The calculator programs tried, in order: the desktops' usual ones here,
// "calc" on Windows.
QStringList CalculatorCandidates();
// The first candidate found on PATH (its full path), or empty.
QString FindCalculator();
// "Calculator": starts the first calculator found. False when none exists or
// it did not start.
bool LaunchCalculator();

// The panel editor: programFolder (with its trailing separator) +
// "QM_Zorbel" (+ ".exe" on Windows).
QString PanelEditorPath(const QString& programFolder);
// "QM_Zorbel": starts the panel editor, with configFile as its one argument
// when given ("Edit Control" of a toolbar button).
bool LaunchPanelEditor(const QString& programFolder, const QString& configFile = {});

// Opens a file in the program the desktop uses for it (a text editor for a
// configuration file). False when none would take it.
bool OpenWithDesktop(const QString& path);

// "Edit Control" (and "QM_Zorbel" with a chosen file): the panel editor with
// configFile when it is in the program folder; without it, configFile opens
// through openDocument (OpenWithDesktop unless a caller gives another). Empty
// on success, else the message saying what was looked for and where.
QString
EditPanelConfiguration(const QString& programFolder, const QString& configFile,
                       const std::function<bool(const QString&)>& openDocument = OpenWithDesktop);

} // namespace zu
