#include "platform/Launcher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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
    if (!configFile.isEmpty())
        args << configFile;
    return StartDetached(program, args);
}

} // namespace zu
