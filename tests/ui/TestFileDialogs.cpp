// The file dialogs as the prompts build them: Windows filters converted from
// their pattern part, files listed whatever the case of their extension, the
// preselected filter shown first.
#include "board/Prompts.h"
#include "convert/ConvertTexts.h"
#include "platform/DialogPrompts.h"

#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zu;

class TestFileDialogs : public QObject {
    Q_OBJECT

  private:
    // The names the dialog offers (listed and enabled) in its current folder.
    static QStringList offered(QFileDialog& d) {
        QStringList names;
        auto* view = d.findChild<QListView*>("listView");
        if (!view || !view->model())
            return names;
        const QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
            const QModelIndex i = m->index(r, 0, view->rootIndex());
            if (m->flags(i) & Qt::ItemIsEnabled)
                names << i.data().toString();
        }
        names.sort();
        return names;
    }

  private slots:
    void convertorFilterListsCFilesOfEitherCaseAndPreselects() {
        QTemporaryDir dir;
        for (const char* name : {"a.c", "B.H", "x.inc", "y.txt", "Z.TXT", "noext"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FileChoice c;
        c.directory = dir.path().toStdString();
        c.filter = texts::kConvertFilter;
        c.filterIndex = 1;
        std::unique_ptr<QFileDialog> d(MakeFileDialog(nullptr, c));
        QCOMPARE(d->nameFilters(),
                 QStringList({"Text File (*.txt)", "C File (*.c *.h *.inc)", "All Files (*)"}));
        QCOMPARE(d->selectedNameFilter(), QString("C File (*.c *.h *.inc)"));
        d->show();
        const QStringList cFiles{"B.H", "a.c", "x.inc"};
        QVERIFY2(QTest::qWaitFor([&] { return offered(*d) == cFiles; }, 10000),
                 qPrintable(offered(*d).join(' ')));

        d->selectNameFilter("Text File (*.txt)");
        const QStringList textFiles{"Z.TXT", "y.txt"};
        QVERIFY2(QTest::qWaitFor([&] { return offered(*d) == textFiles; }, 10000),
                 qPrintable(offered(*d).join(' ')));
        // "All Files (*.*)" also lists a name without a dot.
        d->selectNameFilter("All Files (*)");
        QVERIFY2(QTest::qWaitFor([&] { return offered(*d).contains("noext"); }, 10000),
                 qPrintable(offered(*d).join(' ')));
    }

    void noPreselectionShowsTheFirstFilter() {
        FileChoice c;
        c.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
        std::unique_ptr<QFileDialog> d(MakeFileDialog(nullptr, c));
        QCOMPARE(d->selectedNameFilter(), QString("Text Files (*.txt)"));
        c.filterIndex = 7; // out of range: the first one, as Windows does
        d.reset(MakeFileDialog(nullptr, c));
        QCOMPARE(d->selectedNameFilter(), QString("Text Files (*.txt)"));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "TestFileDialogs.moc"
