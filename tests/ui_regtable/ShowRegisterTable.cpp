// Shows the register table against the emulator, for looking at it:
//   zu_regtable_show [seconds] [grab.png] [dialogs-prefix]
// Reads all pages with a partial definition file, selects a cell, turns the
// difference display on and changes one register so that it shows aqua.
#include "Harness.h"

#include "regtable/ui/TFmRegisterTableNew.h"
#include "regtable/ui/TFmSaveRegistersNew.h"
#include "regtable/ui/TFmSaveRegistersPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace zu;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const QString grab = argc > 2 ? QString(argv[2]) : QString();

    test::Harness h;
    if (!h.started)
        return 1;
    QTemporaryDir dir;
    h.state.folder = dir.path().toStdString() + "/";
    QFile defs(dir.filePath("chip.fmt"));
    defs.open(QIODevice::WriteOnly);
    QByteArray text = "Page 0\n";
    for (int i = 0; i < 0xC0; ++i)
        text += QString("0x%1\n").arg(i, 2, 16, QChar('0')).toLatin1();
    text += "Page 1\n0x00 0x01 0x02 0x03 0x10 0x11 0x80 0xff\n";
    defs.write(text);
    defs.close();
    h.project.formatRegisterTable[0] = "chip.fmt";
    h.project.enFormatRegisterTable[0] = 1;

    auto* w = new TFmRegisterTableNew(h.context, nullptr);
    w->move(40, 40);
    w->show();
    QTimer::singleShot(200, w, [&] {
        w->ReadAllClick();
        w->toolButton("TBtnDisplayDifference")->click();
        w->toolButton("TBtnSetReference")->click();
        h.engine.SendCommand(") 88 25 c3\r");
        w->activateWindow();
        w->cell(0x25)->setFocus();
    });
    if (!grab.isEmpty())
        QTimer::singleShot(1500, w, [&] { w->grab().save(grab); });
    // The two save dialogs, grabbed as they first show.
    if (argc > 3) {
        const QString prefix = argv[3];
        QTimer::singleShot(1600, w, [&, prefix] {
            TFmSaveRegistersNew save(h.context, &w->values(), w);
            save.show();
            save.grab().save(prefix + "-save.png");
            TFmSaveRegistersPage page(h.context, w);
            page.show();
            page.grab().save(prefix + "-page.png");
        });
    }
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
