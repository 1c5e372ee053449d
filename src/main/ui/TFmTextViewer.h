#pragma once
// "Text Viewer": a plain modal window that shows lines of text. The caller
// fills it, sets the caption, shows or hides the button panel, then shows it.
#include <QDialog>

class QPlainTextEdit;
class QWidget;

namespace zu {

class TFmTextViewer : public QDialog {
    Q_OBJECT
public:
    explicit TFmTextViewer(QWidget* parent = nullptr);

    void clear();
    void addLine(const QString& line);
    void setButtonPanelVisible(bool visible);
    QPlainTextEdit* memo() const { return Memo1; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* Memo1;
    QWidget* Panel1;
};

} // namespace zu
