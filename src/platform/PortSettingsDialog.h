#pragma once
// Our port settings dialog: the port name (ports the system lists, or any
// text such as a pseudo-terminal path), the sixteen-entry rate list, data
// bits, parity, stop bits and flow control.
#include "board/Port.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

namespace zu {

class PortSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSettingsDialog(QWidget* parent = nullptr);

    void setValues(const std::string& portName, int baudIndex, int customRate,
                   const PortFormat& format);
    std::string portName() const;
    int baudIndex() const;
    int customRate() const;
    PortFormat format() const;

private:
    QComboBox* m_port;
    QComboBox* m_baud;
    QSpinBox* m_custom;
    QComboBox* m_dataBits;
    QComboBox* m_parity;
    QComboBox* m_stopBits;
    QComboBox* m_flow;
};

} // namespace zu
