/*
 * Lets the user edit a port name, a rate and a line format, and hands them back as plain values.
 * The constructor builds the form, setValues loads the caller's settings into it, and the getters
 * read the widgets directly, so the widgets are the only state. List positions stand for values: a
 * rate position indexes kBaudRates, and the parity, stop bit and flow positions are cast to and
 * from their enums. Reordering or inserting list items therefore changes what the getters return.
 */
#include "platform/PortSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zu {

PortSettingsDialog::PortSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Port Settings"));
    auto* form = new QFormLayout;

    m_port = new QComboBox(this);
    m_port->setEditable(true);
    // Without this, pressing Return in the edit field would add the typed text to the list.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString label = info.systemLocation();
        m_port->addItem(label);
        // The description goes into a tooltip on the item just added, at count() - 1. It must stay
        // out of the label, because portName() reads the visible text.
        if (!info.description().isEmpty())
            m_port->setItemData(m_port->count() - 1, info.description(), Qt::ToolTipRole);
    }
    // Wide enough for a board on a serial server, reached by URL.
    m_port->setMinimumContentsLength(36);
    m_port->lineEdit()->setPlaceholderText(tr("/dev/ttyUSB0 or rfc2217://HOST:PORT"));
    m_port->setToolTip(tr("A local device, or a board on a serial server (ser2net):\n"
                          "rfc2217://HOST:PORT  Telnet with port control, rates can change\n"
                          "tcp://HOST:PORT  a raw byte stream at the server's rate"));
    form->addRow(tr("Port"), m_port);

    m_baud = new QComboBox(this);
    m_baud->addItem(tr("Custom"));
    // Starts at 1 because "Custom" holds position 0; position i then means kBaudRates[i].
    for (int i = 1; i < kBaudRateCount; ++i)
        m_baud->addItem(QString::number(kBaudRates[i]));
    form->addRow(tr("Baud rate"), m_baud);

    m_custom = new QSpinBox(this);
    // The spin box clamps to this range, so setValues with a rate of 0 shows 50.
    m_custom->setRange(50, 12000000);
    m_custom->setValue(115200);
    form->addRow(tr("Custom rate"), m_custom);
    connect(m_baud, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_custom->setEnabled(i == 0); });

    m_dataBits = new QComboBox(this);
    // Position p means p + 5 bits, so "8" at position 3 is 8 data bits.
    m_dataBits->addItems({"5", "6", "7", "8"});
    form->addRow(tr("Data bits"), m_dataBits);

    m_parity = new QComboBox(this);
    // The order must follow the numeric values of Parity, since format() casts the position.
    m_parity->addItems({tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")});
    form->addRow(tr("Parity"), m_parity);

    m_stopBits = new QComboBox(this);
    m_stopBits->addItems({"1", "1.5", "2"});
    form->addRow(tr("Stop bits"), m_stopBits);

    m_flow = new QComboBox(this);
    m_flow->addItems({tr("None"), tr("Hardware (RTS/CTS)"), tr("Software (XON/XOFF)")});
    form->addRow(tr("Flow control"), m_flow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void PortSettingsDialog::setValues(const std::string& portName, int baudIndex, int customRate,
                                   const PortFormat& format) {
    m_port->setCurrentText(QString::fromStdString(portName));
    // An index outside the table selects position 13, which is also the adapter's initial index.
    m_baud->setCurrentIndex(baudIndex >= 0 && baudIndex < kBaudRateCount ? baudIndex : 13);
    m_custom->setValue(customRate);
    // currentIndexChanged is not emitted when the index stays the same, so the enabled state is
    // also set here.
    m_custom->setEnabled(m_baud->currentIndex() == 0);
    // Out-of-range counts go to the nearest entry: 9 becomes 8, position 3.
    m_dataBits->setCurrentIndex(std::clamp(format.dataBits, 5, 8) - 5);
    m_parity->setCurrentIndex(static_cast<int>(format.parity));
    m_stopBits->setCurrentIndex(static_cast<int>(format.stopBits));
    // Custom has no entry of its own and is shown as the first one, None.
    m_flow->setCurrentIndex(format.flow == FlowControl::Custom ? 0 : static_cast<int>(format.flow));
}

std::string PortSettingsDialog::portName() const {
    // Port names hold no blanks; keep the first word.
    const QString text = m_port->currentText().trimmed();
    // The text is already trimmed, so a leading blank cannot make the first section empty;
    // "/dev/ttyS0 old" gives "/dev/ttyS0".
    return text.section(' ', 0, 0).toStdString();
}

int PortSettingsDialog::baudIndex() const { return m_baud->currentIndex(); }
int PortSettingsDialog::customRate() const { return m_custom->value(); }

PortFormat PortSettingsDialog::format() const {
    PortFormat f;
    f.dataBits = m_dataBits->currentIndex() + 5;
    f.parity = static_cast<Parity>(m_parity->currentIndex());
    f.stopBits = static_cast<StopBits>(m_stopBits->currentIndex());
    f.flow = static_cast<FlowControl>(m_flow->currentIndex());
    return f;
}

} // namespace zu
