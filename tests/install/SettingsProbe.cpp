// Prints the settings file the program would use when it lives in this
// probe's folder, so a test can run it from folders with different rights.
#include "platform/ProgramFolders.h"
#include "project/History.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string path = zu::SettingsFilePath(zu::ProgramDataFolder().toStdString());
    std::printf("%s\n", path.c_str());
    return 0;
}
