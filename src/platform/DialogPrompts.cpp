/*
 * Shows messages, questions and file choices as modal dialogs over m_parent and turns the results
 * into the program's own types. A message may come from a worker thread and is then passed to the
 * UI thread; the other calls create their widgets directly and so must be made on the UI thread.
 * Both file choices get a prepared dialog from MakeFileDialog, add their open or save mode, and
 * return nothing when cancelled. Each exec() runs an event loop, so other handlers can run before
 * a call returns.
 */
#include "platform/DialogPrompts.h"

#include "board/FileFilter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QThread>

namespace zu {

void DialogPrompts::message(const std::string& text, const std::string& caption) {
    // A worker thread's message (a port failure inside SendCommand) is shown
    // by the UI thread; the worker does not wait for it to be closed.
    if (QThread::currentThread() != qApp->thread()) {
        // Text and caption are copied into the queued call, as the caller's strings may be gone
        // when it runs. The prompts object is held only by pointer and must outlive it.
        QMetaObject::invokeMethod(
            qApp, [this, text, caption] { message(text, caption); }, Qt::QueuedConnection);
        return;
    }
    QMessageBox box(m_parent);
    box.setWindowTitle(caption.empty() ? QApplication::applicationName()
                                       : QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

Answer DialogPrompts::question(const std::string& text, const std::string& caption,
                               Buttons buttons) {
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), set, m_parent);
    // Anything but Yes, No or Ok counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::Cancel;
    }
}

// The caller owns the result and deletes it after use; otherwise it would live as long as its
// parent.
QFileDialog* MakeFileDialog(QWidget* parent, const FileChoice& choice) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(choice.title),
                                   QString::fromStdString(choice.directory));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList filters;
    for (const NameFilter& f : ParseFileFilter(choice.filter))
        filters << QString::fromStdString(ToolkitNameFilter(f));
    dialog->setNameFilters(filters);
    // Index 0 needs no call, as the first filter is preselected. With 3 filters, 1 and 2 are
    // selected and 5 is ignored.
    if (choice.filterIndex > 0 && choice.filterIndex < filters.size())
        dialog->selectNameFilter(filters[choice.filterIndex]);
    if (!choice.fileName.empty())
        dialog->selectFile(QString::fromStdString(choice.fileName));
    if (!choice.defaultExtension.empty()) {
        const QString ext = QString::fromStdString(choice.defaultExtension);
        // Qt appends this to a name entered without an extension.
        dialog->setDefaultSuffix(ext);
        // Without a filter chosen by the caller, the filter of the default
        // extension is the one preselected.
        if (choice.filterIndex <= 0)
            for (const QString& f : filters)
                if (f.contains("*." + ext, Qt::CaseInsensitive)) {
                    dialog->selectNameFilter(f);
                    // The first matching filter wins.
                    break;
                }
    }
    return dialog;
}

std::optional<std::string> DialogPrompts::chooseOpenFile(const FileChoice& choice) {
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(m_parent, choice));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // An accepted dialog without a file is treated like a cancelled one.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    // Qt returns paths with forward slashes; on Windows they become backslashes.
    return QDir::toNativeSeparators(dialog->selectedFiles().first()).toStdString();
}

std::optional<std::string> DialogPrompts::chooseSaveFile(const FileChoice& choice) {
    std::unique_ptr<QFileDialog> dialog(MakeFileDialog(m_parent, choice));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet, unlike ExistingFile above.
    dialog->setFileMode(QFileDialog::AnyFile);
    // The caller asks its own overwrite question.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog->selectedFiles().first()).toStdString();
}

} // namespace zu
