// QM_Dadadari2: the ZU_Zidurire bench tool.
#include "main/MainTexts.h"
#include "main/ui/TFmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(zu::texts::kApplicationTitle);
    QApplication::setApplicationVersion(zu::texts::kVersion);

    zu::TFmMain::Options options;
    options.arguments = QApplication::arguments().mid(1);
    zu::TFmMain main(options);
    main.show();
    return app.exec();
}
