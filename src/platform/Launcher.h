#pragma once
// Starting outside programs: fire and forget. A program is started detached
// with an argument list, never through a shell, so a path with blanks,
// quotes or ';' stays one argument. Nothing is shown when a program cannot
// start; the functions report it by their result.
#include <QString>
#include <QStringList>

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

} // namespace zu
