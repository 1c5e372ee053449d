// Opens the flash tabs or the SPI Direct Test window against the emulator,
// for a look at them (not a test). zu_flash_show spi|isp|sector|test|run [ms]
// (run: an Auto run of SPI Direct, with the other tabs closed to it)
#include "Harness.h"

#include "firmware/ui/TFmSPITest.h"
#include "firmware/ui/TFmXmodem.h"
#include "firmware/ui/TabFlash.h"
#include "merge/ui/TFmHexMerge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zu::test::Harness h;
    const QString what = argc > 1 ? argv[1] : "spi";
    const QString folder = QDir::tempPath() + "/zu_flash_show/";
    QDir().mkpath(folder);
    h.state.folder = folder.toStdString();
    QFile f(folder + "fw.bin");
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(what == "run" ? 0x400000 : 0x20000, '\x5a'));
    f.close();
    h.project.BankEn[0] = 1;
    h.project.BankType[0] = zu::kBankBin;
    h.project.BankFileName[0] = "fw.bin";
    zu::TFmHexMerge merge(h.context);
    zu::TFmXmodem w(h.context, merge);
    w.showUpload();
    auto* tab = w.findChild<zu::TabFlash*>(what == "isp" ? "TabSheetISP" : "TabSheetSPI");
    w.setActiveTab(tab);
    tab->EdFilename->setText("<<<Banking>>> : fw.bin + ...");
    if (what == "sector") {
        tab->EraseButtons->button(2)->click();
        tab->CheckBoxChangedOnly->setChecked(true);
    }
    if (what == "run")
        QTimer::singleShot(300, tab, [tab] { tab->BBtnAutoClick(); });
    zu::TFmSPITest test(tab->programmer());
    if (what == "test") {
        test.show();
        test.BtnExecuteClick();
    }
    QTimer::singleShot(argc > 2 ? QString(argv[2]).toInt() : 600000, &app, &QApplication::quit);
    return app.exec();
}
