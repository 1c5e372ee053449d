// The windows under a comma-decimal locale, started as the programs start:
// the application object takes the user's locale (de_DE.UTF-8 here), then
// UseCNumbers() sets the C library's numbers back to "C", and nothing the
// windows do changes that. The gamma editor reads a calibration file with
// decimal points and shows "Gamma = 1.10".
#include "CommaLocale.h"
#include "Harness.h"

#include "board/Numbers.h"
#include "gamma/ui/TFmGamma.h"
#include "main/ui/TFmMain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <string>

using namespace zu;
using namespace zu::gamma;

namespace {
std::string g_numericAtStart; // LC_NUMERIC as the application object left it
} // namespace

class TestCommaLocale : public QObject {
    Q_OBJECT

  private slots:
    void theApplicationObjectTookTheUsersLocale() {
        // Without this the test below would prove nothing.
        QCOMPARE(g_numericAtStart, std::string(test::kCommaLocale));
        QCOMPARE(std::string(std::setlocale(LC_CTYPE, nullptr)), std::string(test::kCommaLocale));
    }

    void numbersStayCWhileTheWindowsRun() {
        QCOMPARE(std::string(std::setlocale(LC_NUMERIC, nullptr)), std::string("C"));
        QTemporaryDir dir;
        ScriptedPrompts mainPrompts;
        TFmMain::Options o;
        o.programFolder = dir.path() + "/";
        o.prompts = &mainPrompts;
        TFmMain main(o);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        sim::ServerOptions board;
        board.monitor.gamma = sim::FindGammaChip("QM7001");
        test::Harness h(board);
        QVERIFY(h.started);
        TFmGamma w(h.context);
        w.ShowGamma();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ScrollBar1Change(110);
        QCOMPARE(w.statusText(), std::string("Gamma = 1.10 1/Gamma = 0.909090909090909"));
        QCOMPARE(w.Edit1->text(), QString("1.10"));

        QFile cal(dir.filePath("m.cal"));
        QVERIFY(cal.open(QIODevice::WriteOnly));
        cal.write("CAL\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                  "BEGIN_DATA\n0.0 0.0 0.0 0.0\n1.0 0.5 1.0 1.0\nEND_DATA\n");
        cal.close();
        h.prompts.files = {cal.fileName().toStdString()};
        w.LoadCalClick();
        QVERIFY2(h.prompts.messages.empty(),
                 h.prompts.messages.empty() ? "" : h.prompts.messages[0].c_str());
        QCOMPARE(int(w.model().tables.t8[kRed][255]), 128);
        QTest::qWait(50);
        QCOMPARE(std::string(std::setlocale(LC_NUMERIC, nullptr)), std::string("C"));
    }
};

int main(int argc, char** argv) {
    static test::CommaLocale locale;
    std::string error;
    if (!locale.prepare(error)) {
        std::fprintf(stderr, "no %s locale: %s\n", test::kCommaLocale, error.c_str());
        return 1;
    }
    ::setenv("LC_ALL", test::kCommaLocale, 1);
    QApplication app(argc, argv);
    g_numericAtStart = std::setlocale(LC_NUMERIC, nullptr);
    UseCNumbers();
    TestCommaLocale t;
    return QTest::qExec(&t, argc, argv);
}

#include "TestCommaLocale.moc"
