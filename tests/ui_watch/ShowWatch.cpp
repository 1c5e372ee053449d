// Shows the Register Watch with a live plot on an emulated board, for a
// look (and a screenshot) under Xvfb: zu_show_watch [SECONDS]. Two counters
// drift, one bit field stays, and the board goes silent for a moment so the
// gap shows.
#include "ScriptedPrompts.h"

#include "main/ui/TFmMain.h"
#include "sim/PtyServer.h"
#include "watch/ui/TFmWatch.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

using namespace zu;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    sim::ServerOptions o;
    o.monitor.drifts.push_back({0x8a, 0x10, 1, 40});
    o.monitor.drifts.push_back({0x88, 0x30, -3, 100});
    sim::PtyServer board(o);
    if (!board.start())
        return 1;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    TFmMain::Options opts;
    opts.programFolder = dir.path() + "/";
    opts.prompts = &prompts;
    TFmMain w(opts);
    w.settings().Port = board.slavePath();
    w.settings().CharDelay = 0;
    w.settings().LineDelay = 300;
    w.move(0, 0);
    w.show();
    w.TBtnConnectClick();
    w.RegisterWatch1Click();
    TFmWatch& watch = *w.watchWindow();
    watch.move(180, 120);
    watch.addItemText("8a:10");
    watch.addItemText("88:30");
    watch.addItemText("8a:13[7:4]");
    watch.setIntervalMs(50);
    watch.setWindowSeconds(10);
    watch.BtnStartClick();
    QTimer::singleShot(seconds * 400, [&] { board.setSilent(true); });
    QTimer::singleShot(seconds * 500, [&] { board.setSilent(false); });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
