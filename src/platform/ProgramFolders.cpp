#include "platform/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace zu {

namespace {

QString withSeparator(QString dir) {
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

} // namespace

QString DataFolderFor(const QString& programFolder) {
    const QFileInfo program(programFolder);
    // isWritable asks the system for this user's rights (root, groups, a
    // read-only mount), not just the mode bits.
    if (program.isDir() && program.isWritable())
        return withSeparator(programFolder);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/ZU_Zidurire");
    QDir().mkpath(config);
    return withSeparator(config);
}

QString ProgramDataFolder() {
    return DataFolderFor(QCoreApplication::applicationDirPath());
}

} // namespace zu
