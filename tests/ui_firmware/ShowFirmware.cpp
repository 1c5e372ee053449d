// Opens the firmware windows against the emulator, for a look at them (not
// a test). zu_firmware_show merge|upload|uploading|receive [ms]
#include "Harness.h"

#include "firmware/ui/TFmXmodem.h"
#include "firmware/ui/TFmXmodemReceive.h"
#include "firmware/ui/TabWinbond.h"
#include "merge/ui/TFmHexMerge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

// Builds one harness, writes a dummy image, fills in the project, then constructs all three
// windows but shows only the one the first argument names; any unknown word falls through to the
// upload window. The project must be complete before the windows appear, since they take their
// banks from it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zu::sim::ServerOptions o;
    o.pace = true;
    o.monitor.boot.sendData.assign(0x10000, 0x5a);
    zu::test::Harness h(o);
    const QString what = argc > 1 ? argv[1] : "upload";
    const QString folder = QDir::tempPath() + "/zu_firmware_show/";
    QDir().mkpath(folder);
    h.state.folder = folder.toStdString();
    QFile f(folder + "fw.bin");
    f.open(QIODevice::WriteOnly);
    // "uploading" gets 4 MiB so the transfer is still running while someone looks: 0x400000 / 128
    // is 32768 blocks, and at about 12 ms each that is some 390 s.
    f.write(QByteArray(what == "uploading" ? 0x400000 : 0x10000, '\x5a'));
    f.close();
    h.project.BankEn[0] = 1;
    h.project.BankType[0] = zu::kBankBin;
    h.project.BankFileName[0] = "fw.bin";
    h.project.BankEn[1] = what == "merge"; // a missing file: the upload would refuse it
    h.project.BankFileName[1] = "app.hex";
    h.project.BankSaveEn = 1;
    h.project.BankOutputFileName = "merged.hex";
    zu::TFmHexMerge merge(h.context);
    zu::TFmXmodem w(h.context, merge);
    zu::TFmXmodemReceive receive(h.context);
    if (what == "receive") {
        receive.show();
        receive.EdFilename->setText(folder + "received.bin");
        QTimer::singleShot(500, &receive, [&] { receive.BBtnAutoClick(); });
    } else if (what == "merge") {
        merge.show();
    } else {
        w.showUpload();
        if (what == "uploading")
            w.winbond()->BtnStartClick();
    }
    // Without a second argument the program quits after ten minutes. Text that is not a number
    // converts to 0, which quits as soon as the event loop runs.
    QTimer::singleShot(argc > 2 ? QString(argv[2]).toInt() : 600000, &app, &QApplication::quit);
    const int rc = app.exec();
    for (const std::string& m : h.prompts.messages)
        fprintf(stderr, "message: %s\n", m.c_str());
    fprintf(stderr, "status: %s\n", qPrintable(w.statusText()));
    return rc;
}
