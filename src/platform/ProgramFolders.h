#pragma once
// Where the program keeps the files it writes beside itself (the settings
// file "QM_Dadadari2.ini", a new project's default folder).
//
// Beside the program when its folder is writable (a build tree, a portable
// copy). An installed program cannot write there (/usr/bin), so it keeps them
// where Linux programs keep settings: $XDG_CONFIG_HOME/ZU_Zidurire/, which is
// ~/.config/ZU_Zidurire/ by default.
#include <QString>

namespace zu {

// The folder for programFolder, with a trailing separator. The config folder
// is created when it is chosen.
QString DataFolderFor(const QString& programFolder);

// DataFolderFor(the folder of the running program).
QString ProgramDataFolder();

} // namespace zu
