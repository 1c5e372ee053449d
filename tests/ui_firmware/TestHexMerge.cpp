// The Hex & Binary Merge window offscreen: settings kept in the project, the
// ".H00" auto-fill of the bank file dialog, outputs and refused input.
#include "Harness.h"

#include "merge/MergeTexts.h"
#include "merge/ui/TFmHexMerge.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace zu;

namespace {

// False when the file cannot be opened or the write comes up short. The file closes as f goes out
// of scope, so the merge can read it straight after the call.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file gives the same empty array as an empty one; the comparisons below all expect
// some bytes, so either case fails them.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string S(const QString& s) {
    return s.toStdString();
}

} // namespace

// Each test builds its own harness and window, so no project or prompt state carries over between
// them. Handlers are called directly, file choices are queued in h.prompts.files beforehand, and
// messages are read back from h.prompts.messages, so no test has to answer a dialog.
class TestHexMerge : public QObject {
    Q_OBJECT

  private slots:
    void controlsFollowTheProjectAndEditsGoBackIntoIt() {
        test::Harness h;
        h.project.BankEn[2] = 1;
        h.project.BankStart[2] = "020000";
        h.project.BankType[2] = kBankBin;
        h.project.BankFileName[2] = "fw.bin";
        h.project.BankSaveEn = 1;
        h.project.BankSaveType = kBankBin;
        h.project.BankOutputFileName = "out.bin";
        TFmHexMerge w(h.context);
        w.show();
        QVERIFY(w.CheckBox[2]->isChecked());
        QVERIFY(w.EdOffset[2]->isEnabled());
        QVERIFY(!w.EdOffset[1]->isEnabled());
        // This test never sets bank 1's start, so the value is the project's default, shown even
        // though the bank is off.
        QCOMPARE(w.EdOffset[1]->text(), QString("010000"));
        QCOMPARE(w.RadioGroupType[2]->checkedId(), kBankBin);
        QCOMPARE(w.EdFilename[2]->text(), QString("fw.bin"));
        QVERIFY(w.PanelSave->isVisible());
        QCOMPARE(w.RadioGroupOutputType->checkedId(), kBankBin);
        // Filling the controls from the project must not count as an edit, or merely opening the
        // window would mark the project as changed.
        QVERIFY(!h.state.projectChanged);

        w.CheckBox[5]->click();
        QVERIFY(w.EdFilename[5]->isEnabled());
        // The key lands after the default text: "050000" becomes "0500008", the seven digits
        // expected in the project below.
        QTest::keyClicks(w.EdOffset[5], "8");
        w.RadioGroupType[5]->button(kBankBin)->click();
        w.CheckBoxSave->click();
        QVERIFY(!w.PanelSave->isVisible());
        QVERIFY(h.state.projectChanged);
        QCOMPARE(h.project.BankEn[5], 1);
        QCOMPARE(h.project.BankStart[5], std::string("0500008"));
        QCOMPARE(h.project.BankType[5], kBankBin);
        QCOMPARE(h.project.BankSaveEn, 0);

        // A project loaded while the window is hidden is what it shows next.
        w.hide();
        // Changed behind the window's back: show() has to read the project again, not keep the
        // earlier control states.
        h.project.BankEn[5] = 0;
        h.project.BankFileName[0] = "other.hex";
        w.show();
        QVERIFY(!w.CheckBox[5]->isChecked());
        QCOMPARE(w.EdFilename[0]->text(), QString("other.hex"));
    }

    void bank0H00FillsTheBanksWhoseFilesExist() {
        test::Harness h;
        QTemporaryDir dir;
        for (const char* n : {"fw.H00", "fw.H01", "fw.H02", "fw.H04"})
            QVERIFY(WriteFile(dir.filePath(n), ":00000001FF\r\n"));
        // Banks 3 and 6 start enabled with old names, to tell apart the bank at the gap, which is
        // cleared, from a later one, which is kept. H03 is the file left out above.
        h.project.BankEn[3] = 1;
        h.project.BankFileName[3] = "old3.hex";
        h.project.BankEn[6] = 1;
        h.project.BankFileName[6] = "old6.hex";
        h.project.BankType[0] = kBankBin;
        TFmHexMerge w(h.context);
        w.show();
        // One entry is used per file dialog, in order: the first call picks fw.H00, and the empty
        // string makes the second call a Cancel.
        h.prompts.files = {S(dir.filePath("fw.H00")), ""};
        w.ButtonClick(0);
        QCOMPARE(h.prompts.fileTitles.at(0), texts::kOpenDownloadFile);
        QCOMPARE(h.prompts.fileChoices.at(0).filterIndex, 1); // bank 0 is "Bin"
        QCOMPARE(h.prompts.fileChoices.at(0).filter, texts::kBankFilter);
        QCOMPARE(w.EdFilename[1]->text(), dir.filePath("fw.H01"));
        QCOMPARE(w.EdFilename[2]->text(), dir.filePath("fw.H02"));
        QVERIFY(w.CheckBox[1]->isChecked() && w.CheckBox[2]->isChecked());
        // The first missing file ends the fill; later banks stay as they were.
        QVERIFY(w.EdFilename[3]->text().isEmpty());
        QVERIFY(!w.CheckBox[3]->isChecked());
        QCOMPARE(w.EdFilename[6]->text(), QString("old6.hex"));
        QVERIFY(w.CheckBox[6]->isChecked());
        QCOMPARE(h.project.BankFileName[2], S(dir.filePath("fw.H02")));
        QCOMPARE(h.project.BankEn[3], 0);

        // The next choice starts at the last bank 0 file; Cancel changes nothing.
        w.ButtonClick(0);
        // The stored full path is split for the dialog: the folder with its trailing slash, and
        // the bare name.
        QCOMPARE(h.prompts.fileChoices.at(1).directory, S(dir.path() + "/"));
        QCOMPARE(h.prompts.fileChoices.at(1).fileName, std::string("fw.H00"));
        QCOMPARE(w.EdFilename[0]->text(), dir.filePath("fw.H00"));
    }

    void okMergesAndWritesTheChosenOutput_data() {
        QTest::addColumn<int>("outputType");
        QTest::addColumn<bool>("fpga");
        QTest::addColumn<QByteArray>("expected");
        // Bank 0 puts 11 22 at 0 and bank 1 puts 33 at 4; the gap at 2 and 3 reads FF. The
        // explicit length fixes the array at five bytes.
        QTest::newRow("binary") << kBankBin << false << QByteArray("\x11\x22\xFF\xFF\x33", 5);
        // The five bytes are padded with FF to a full 16-byte record. Its bytes 10, 11, 22, 33 and
        // thirteen FF sum to 69 in the low byte, so the checksum is 100 - 69 = 97 (hex). The end
        // record has no line break after it.
        QTest::newRow("rebuilt hex (a bank is binary)")
            << kBankHex << false
            << QByteArray(":100000001122FFFF33FFFFFFFFFFFFFFFFFFFFFF97\r\n:00000001FF");
        // One byte per line and no padding: the dump stops at the highest written address.
        QTest::newRow("FPGA dump, once shown")
            << kBankHex << true << QByteArray("11\r\n22\r\nFF\r\nFF\r\n33\r\n");
    }
    void okMergesAndWritesTheChosenOutput() {
        QFETCH(int, outputType);
        QFETCH(bool, fpga);
        QFETCH(QByteArray, expected);
        test::Harness h;
        QTemporaryDir dir;
        h.state.folder = S(dir.path() + "/");
        QVERIFY(WriteFile(dir.filePath("a.bin"), QByteArray("\x11\x22", 2)));
        QVERIFY(WriteFile(dir.filePath("b.bin"), QByteArray("\x33", 1)));
        h.project.BankEn = {1, 1};
        h.project.BankType = {kBankBin, kBankBin};
        h.project.BankStart[1] = "4";
        h.project.BankFileName = {"a.bin", "b.bin"}; // relative to the project
        h.project.BankSaveEn = 1;
        h.project.BankSaveType = outputType;
        h.project.BankOutputFileName = "out.img";
        TFmHexMerge w(h.context);
        w.show();
        // Checked in every row, so the first two rows show that the tick alone does not change the
        // output; the double click that reveals the box makes the difference.
        w.CheckBoxSpecial->setChecked(true); // no effect while hidden
        if (fpga) {
            w.FormDblClick();
            QVERIFY(w.CheckBoxSpecial->isVisible());
        }
        w.BitBtn1Click();
        QVERIFY(!w.isVisible());
        QVERIFY(h.prompts.messages.empty());
        QCOMPARE(ReadFile(dir.filePath("out.img")), expected);
        QVERIFY(w.mergeState().usable());
        // The last byte is bank 1's single 33 at address 4, an address and not a length: the image
        // is five bytes long.
        QCOMPARE(w.mergeState().highestWritten, 4);
    }

    void aBadBankIsReportedAndNothingIsWritten() {
        test::Harness h;
        QTemporaryDir dir;
        // The record's bytes 01 00 00 00 11 sum to 12, so the right checksum would be EE; EF is
        // one off.
        QVERIFY(WriteFile(dir.filePath("bad.hex"), ":0100000011EF\r\n:00000001FF\r\n"));
        // Existing content in the output file makes an overwrite or a truncation visible after the
        // failed merge.
        QVERIFY(WriteFile(dir.filePath("out.bin"), "before"));
        h.project.BankEn[0] = 1;
        h.project.BankFileName[0] = S(dir.filePath("bad.hex"));
        h.project.BankSaveEn = 1;
        h.project.BankSaveType = kBankBin;
        h.project.BankOutputFileName = S(dir.filePath("out.bin"));
        TFmHexMerge w(h.context);
        // The window is never shown here: the merge takes its banks from the project, not from
        // what is on screen.
        QVERIFY(!w.RunMergeNow());
        QCOMPARE(h.prompts.messages.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(h.prompts.messages[0])
                    .startsWith(QString::fromStdString(texts::kInputChecksumError)));
        QVERIFY(h.prompts.messages[0].find(".hex") != std::string::npos); // names the file
        QVERIFY(!w.mergeState().usable());
        QCOMPARE(ReadFile(dir.filePath("out.bin")), QByteArray("before"));

        // A start above FFFFFF is refused before any file is read.
        h.prompts.messages.clear();
        // One past the highest allowed start. The bank still names bad.hex, so getting the range
        // message instead of the checksum one shows which check comes first. The old messages are
        // cleared so that entry 0 is the new one.
        h.project.BankStart[0] = "1000000";
        QVERIFY(!w.RunMergeNow());
        QVERIFY(QString::fromStdString(h.prompts.messages.at(0))
                    .startsWith(QString::fromStdString(texts::kOffsetRangeError + "0] start 1000000 of ")));
        QVERIFY(!w.mergeState().hasData);
    }
};

// Supplies main(), which creates the application object and runs the private slots. The moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestHexMerge)
#include "TestHexMerge.moc"
