// Shows a panel against the emulator, for looking at it:
//   zu_panels_show CFG [seconds] [grab.png]
// Runs Read All first, so every control shows the board's values.
#include "Harness.h"

#include "panels/ui/TFmCustom.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

using namespace zu;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const QString grab = argc > 3 ? QString(argv[3]) : QString();
    test::Harness h;
    if (!h.started)
        return 1;
    // Quitting closes the window, which frees itself.
    QPointer<TFmCustom> panel = new TFmCustom(h.context, 0, argv[1], {}, nullptr);
    panel->show();
    QTimer::singleShot(200, [&] {
        panel->TBtnReadAllClick();
        if (!grab.isEmpty())
            QTimer::singleShot(300, [&] { panel->grab().save(grab); });
    });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int rc = app.exec();
    delete panel;
    return rc;
}
