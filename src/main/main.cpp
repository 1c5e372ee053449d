// QM_Dadadari2: the ZU_Zidurire bench tool.
#include "board/Numbers.h"
#include "main/MainTexts.h"
#include "main/ui/TFmMain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

namespace {

const char* kUsage =
    "Usage: QM_Dadadari2 [PROJECT.qm]\n"
    "The ZU_Zidurire bench tool for QM70xx evaluation boards: terminal, register\n"
    "table, Send Text File and register file conversion over one serial line.\n"
    "\n"
    "  PROJECT.qm   a project to open at start; without it, the last project used\n"
    "  --help       this text\n"
    "  --version    the revision\n"
    "\n"
    "Settings (the last projects used) are kept in QM_Dadadari2.ini beside the\n"
    "program when its folder is writable, otherwise in\n"
    "$XDG_CONFIG_HOME/ZU_Zidurire/ (~/.config/ZU_Zidurire/). Help > About names\n"
    "the file in use. Any Qt option (-platform, -style) is accepted too.\n";

} // namespace

int main(int argc, char* argv[]) {
    // Answered before any window system is needed, so that they work on a
    // console and when the manual page is made.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("%s %s\n", zu::texts::kApplicationTitle, zu::texts::kVersion);
            return 0;
        }
    }
    QApplication app(argc, argv);
    // The application object switched the C library to the user's locale.
    zu::UseCNumbers();
    QApplication::setApplicationName(zu::texts::kApplicationTitle);
    QApplication::setApplicationVersion(zu::texts::kVersion);
    // The installed theme icon, else the copy built into the program.
    QApplication::setWindowIcon(
        QIcon::fromTheme("QM_Dadadari2", QIcon(":/icons/QM_Dadadari2-64.png")));

    zu::TFmMain::Options options;
    options.arguments = QApplication::arguments().mid(1);
    zu::TFmMain main(options);
    main.show();
    return app.exec();
}
