#pragma once
// The terminal pane (RichEditTerm). It renders the core's terminal model in
// frames: one edit per frame applying the model's delta, undo off. Typed
// characters never go into the pane directly: they are handed to the main
// window, which sends them to the board; the pane shows the board's echo.
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTimer>

#include <string>

namespace zu {

class TerminalModel;

class TerminalView : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int kFrameMs = 25;

    TerminalView(TerminalModel& model, QWidget* parent = nullptr);

    // Time one frame may spend inserting text; the rest waits for the next
    // frame, so a flood from the board never blocks the event loop for long.
    static constexpr int kFrameBudgetMs = 12;

    // Renders at the next frame (cheap to call often).
    void scheduleRender();
    // Applies the model's pending changes, within the frame budget.
    void render();
    // Applies all pending changes now.
    void renderAll();

    // Marks the last n characters shown as typed but never sent (the key
    // that opened the port): grey and struck through. Call after renderAll.
    void markNotSent(int n);
    static QTextCharFormat notSentFormat();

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
    void takeModelDelta();
    void flush(bool all);

    TerminalModel& m_model;
    // Text taken from the model but not yet in the document.
    std::string m_pending;
    QTimer m_frame;
};

} // namespace zu
