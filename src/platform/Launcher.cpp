/*
 * Starts a calculator or the panel editor as separate processes, and hands files to the desktop's
 * own handler. The lookups return an empty string when nothing fits, which StartDetached turns
 * into false, so LaunchCalculator needs no check of its own. EditPanelConfiguration ties the steps
 * together: editor first, then the document opener, and a message if both fail. No state is kept
 * between calls.
 */
#include "platform/Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace zu {

bool StartDetached(const QString& program, const QStringList& args) {
    if (program.isEmpty())
        return false;
    // QProcess::startDetached(program, args) runs the program itself; no
    // shell sees the arguments.
    return QProcess::startDetached(program, args);
}

QStringList CalculatorCandidates() {
#ifdef Q_OS_WIN
    return {"calc"};
#else
    return {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"};
#endif
}

QString FindCalculator() {
    for (const QString& name : CalculatorCandidates()) {
        // On Windows the search also tries the executable suffixes, so plain "calc" matches
        // calc.exe.
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool LaunchCalculator() {
    return StartDetached(FindCalculator());
}

QString PanelEditorPath(const QString& programFolder) {
#ifdef Q_OS_WIN
    return programFolder + "QM_Zorbel.exe";
#else
    // Plain concatenation: "/opt/zu/" gives "/opt/zu/QM_Zorbel", but "/opt/zu" would give
    // "/opt/zuQM_Zorbel".
    return programFolder + "QM_Zorbel";
#endif
}

bool LaunchPanelEditor(const QString& programFolder, const QString& configFile) {
    const QString program = PanelEditorPath(programFolder);
    // startDetached would search PATH for a missing file's name; the editor
    // belongs beside the program or nowhere.
    if (!QFileInfo(program).isFile())
        return false;
    QStringList args;
    // Without this test the editor would receive an empty string as its first argument instead of
    // none.
    if (!configFile.isEmpty())
        args << configFile;
    return StartDetached(program, args);
}

bool OpenWithDesktop(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString EditPanelConfiguration(const QString& programFolder, const QString& configFile,
                               const std::function<bool(const QString&)>& openDocument) {
    const QString editor = PanelEditorPath(programFolder);
    // An editor that is present but does not start also falls through to the steps below.
    if (QFileInfo(editor).isFile() && LaunchPanelEditor(programFolder, configFile))
        return {};
    if (configFile.isEmpty())
        return "The panel editor was not found: looked for " + editor;
    if (!QFileInfo(configFile).isFile())
        return "Cannot find [" + configFile + "]";
    // Calling an empty std::function throws, so a caller passing none gets the message instead.
    if (openDocument && openDocument(configFile))
        return {};
    return "Cannot edit " + configFile + ": the panel editor " + editor +
           " does not exist, and the desktop has no program to open the file with";
}

} // namespace zu
