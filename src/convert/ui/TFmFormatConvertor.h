#pragma once
// "File Format Convertor": converts register files between the Downloadable
// script, C pairs and the Table dump (src/convert/FormatConvertor.h holds the
// conversions). Created once at start-up and kept; the main window opens it
// modally with execFor(mode) from its two Tool menu items.
//
// UI thread only.
#include "convert/FormatConvertor.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zu {

struct AppContext;

enum class ConvertorMode {
    TextAndC, // "Download <-> Firmware"
    Table     // "Table -> Download"
};

class TFmFormatConvertor : public QDialog {
    Q_OBJECT
  public:
    TFmFormatConvertor(AppContext& context, QWidget* parent = nullptr);

    // Sets the mode, then shows the dialog modally; returns the QDialog result.
    int execFor(ConvertorMode mode);
    void setMode(ConvertorMode mode);
    ConvertorMode mode() const { return m_mode; }

    // Handlers, public so that tests can drive them.
    void BtnOpenDownClick();
    void BtnOpenFirmwareClick();
    void BtnToCClick();    // "Convert Text to 'C' format"
    void BtnToTextClick(); // "Convert 'C' to Text format"

    QLabel* LabelDown = nullptr;
    QLabel* LabelFirmware = nullptr;
    QLineEdit* EdDown = nullptr;
    QLineEdit* EdFirmware = nullptr;
    QPushButton* BtnOpenDown = nullptr;
    QPushButton* BtnOpenFirmware = nullptr;
    QPushButton* BtnToC = nullptr;
    QPushButton* BtnToText = nullptr;

  private:
    void build();
    void convert(ConvertKind kind, const QString& in, const QString& out);
    // False when the output exists and the user does not want it replaced.
    bool mayWrite(const QString& out);
    std::string resolve(const QString& name) const;
    void chooseOutput(QLineEdit* edit, const char* title, int filterIndex);

    AppContext& m_ctx;
    ConvertorMode m_mode = ConvertorMode::TextAndC;
    // Each mode remembers its own two names (upper, lower), so a C file
    // named in one mode is never the preset output of the other.
    QString m_names[2][2];
};

} // namespace zu
