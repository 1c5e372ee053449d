#pragma once
// "Register Table": the Default Device's registers as a 16 x 16 matrix, one
// tab per page. The window renders a RegisterTable (src/regtable) and
// forwards every event to it; a 10 ms timer drains the reply ring.
//
// Lifetime: created by the main window when opened, destroyed when closed
// (WA_DeleteOnClose; closed() is emitted first). A close that arrives while
// a command is waiting for the board is carried out when the command ends,
// so the table is never freed under its own wait. Close it with close(),
// never delete it directly.
#include "regtable/RegisterTable.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QTabBar;
class QTimer;
class QToolButton;

namespace zu {

struct AppContext;
class RegCell;
class RegBitRow;
class RegAddrEdit;
class RegDataEdit;

class TFmRegisterTableNew : public QWidget {
    Q_OBJECT
  public:
    TFmRegisterTableNew(AppContext& context, QWidget* parent);
    ~TFmRegisterTableNew() override;

    RegisterTable& table() { return *m_table; }
    const RegisterValues& values() const { return m_table->values(); }

    // Widgets, for tests.
    QLineEdit* cell(int k) const;
    QLineEdit* edAddr() const;
    QLineEdit* edData() const;
    QWidget* bitRowWidget() const;
    QTabBar* tabs() const { return m_tabs; }
    QString panelText(int i) const;
    QToolButton* toolButton(const QString& objectName) const;

  public slots:
    void SetupClick();
    void ReadPageClick();
    void ReadAllClick();
    void WritePageClick();
    void WriteAllClick();
    void WriteDifferenceClick();
    void SendTextFileClick();
    void SaveRegistersClick();
    void DisplayDifferenceClick();
    void SetReferenceClick();
    // The 10 ms timer.
    void Timer1Timer();

  signals:
    void closed();
    // "Send Text File": the main window opens its Send Text File dialog.
    void sendTextFileRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    class View;
    friend class RegCell;
    friend class RegBitRow;
    friend class RegAddrEdit;
    friend class RegDataEdit;

    void buildToolBar(QWidget* bar);
    void buildMatrix(QWidget* area);
    void buildStatusBar(QWidget* bar);
    void rebuildTabs();
    void renderCell(int k, bool selectText);
    void renderPage();
    void renderSelection();
    void focusCell(int k);
    void commandPressed(TableCommand c, bool down);
    void runCommand(CommandResult (RegisterTable::*command)());
    // Closes now if a close waited for a running operation.
    void afterOperation();
    void renderUnanswered();

    AppContext& m_context;
    std::unique_ptr<RegisterTable> m_table;
    std::unique_ptr<View> m_view;
    std::array<RegCell*, RegisterTable::kCells> m_cells{};
    RegAddrEdit* m_edAddr = nullptr;
    RegDataEdit* m_edData = nullptr;
    RegBitRow* m_bitRow = nullptr;
    QTabBar* m_tabs = nullptr;
    std::array<QLabel*, 4> m_panels{};
    QToolButton* m_differenceButton = nullptr;
    QTimer* m_timer = nullptr;
    bool m_updatingTabs = false;
    bool m_closePending = false;
    int m_modal = 0; // a dialog opened from here is running
};

} // namespace zu
