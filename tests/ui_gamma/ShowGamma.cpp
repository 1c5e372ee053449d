// Opens the gamma editor against the emulator, for a look at it (not a test).
// zu_gamma_show [manual]: "manual" shows the drawing mode after a drag.
#include "Harness.h"

#include "gamma/ui/TFmGamma.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zu::sim::ServerOptions o;
    o.monitor.gamma = zu::sim::FindGammaChip("QM7002");
    zu::test::Harness h(o);
    h.project.QM70xx = 1;
    zu::gamma::TFmGamma w(h.context);
    w.ShowGamma();
    w.ScrollBar1Change(220);
    if (argc > 1 && QString(argv[1]) == "manual") {
        w.RgControlModeClick(1);
        auto& m = w.model();
        m.mouseDown(120, 255 - m.tables.t8[2][120]);
        m.mouseMove(120, 40);
        m.mouseUp();
        w.Redrawall();
    }
    w.resize(1300, 700);
    QTimer::singleShot(argc > 2 ? QString(argv[2]).toInt() : 600000, &app, &QApplication::quit);
    return app.exec();
}
