#pragma once
// The terminal pane (RichEditTerm). It renders the core's terminal model in
// frames: one edit per frame applying the model's delta, undo off. Typed
// characters never go into the pane directly: they are handed to the main
// window, which sends them to the board; the pane shows the board's echo.
#include <QPlainTextEdit>
#include <QTimer>

namespace zu {

class TerminalModel;

class TerminalView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 25;

    TerminalView(TerminalModel& model, QWidget* parent = nullptr);

    // Renders at the next frame (cheap to call often).
    void scheduleRender();
    // Applies the model's pending changes now.
    void render();

    // Maps one received byte to the character shown: printable Latin-1 as is,
    // control bytes as visible symbols, so one byte is always one character.
    static QChar displayChar(unsigned char byte);
    static QString toDisplay(std::string_view bytes);

signals:
    void keyChar(char c);
    void focusEntered();
    void focusLeft();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TerminalModel& m_model;
    QTimer m_frame;
};

} // namespace zu
