/*
 * Runs a dialog that sends one raw SPI command to a flash chip and shows the bytes that come back.
 * Choosing a command fills the write boxes from the command table and the address boxes and sets
 * both lengths, and the arrows then change a length and how many boxes show. Execute reads lengths
 * and bytes back from the boxes' text, so edits made by hand are what goes out. Showing the window
 * starts it over with the JEDEC entry.
 */
#include "firmware/ui/TFmSPITest.h"

#include "board/Numbers.h"
#include "board/TextUtil.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/FlashFlow.h"
#include "firmware/SpiFlash.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zu {

namespace {

// The mask keeps the low byte, so 0x19F is formatted as 0x9F.
QString Hex2(unsigned v) {
    return QString::fromStdString(HexText(v & 0xFF, 2));
}

// A byte box as "%02x" reads it: up to two hex digits after blanks.
std::optional<std::uint8_t> BoxByte(const QLineEdit* e) {
    const auto v = ReadInteger(e->text().trimmed().toStdString(), policy::kHexPair);
    if (!v)
        return std::nullopt;
    // Two hex digits reach at most 0xFF, so the cast loses nothing.
    return static_cast<std::uint8_t>(*v);
}

QLineEdit* ByteBox(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(2);
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance("WW") + 16);
    // A hidden box keeps its room, so the window keeps one size and Execute
    // its place whichever command and lengths are chosen.
    QSizePolicy policy = e->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    e->setSizePolicy(policy);
    return e;
}

} // namespace

// Builds the widgets and connections only; the command, its bytes and its lengths are filled in by
// FormShow. Both callbacks may be left empty, and BtnExecuteClick tests each before calling it.
TFmSPITest::TFmSPITest(FlashProgrammer& spi, QWidget* parent, std::function<void()> newAction,
                       std::function<void(const std::string&)> say)
    : QDialog(parent), m_spi(spi), m_newAction(std::move(newAction)), m_say(std::move(say)) {
    setObjectName("FmSPITest");
    setWindowTitle("SPI Direct Test");
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox("General Command", this);
    top->addWidget(group);
    auto* grid = new QGridLayout(group);

    // Returns the box for the grid and hands its two buttons back through the reference
    // parameters. It has to run for both lengths before the connects below, which use those
    // members.
    auto upDown = [&](const QString& name, QToolButton*& up, QToolButton*& down) {
        auto* box = new QWidget(group);
        box->setObjectName(name);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        up = new QToolButton(box);
        up->setArrowType(Qt::UpArrow);
        down = new QToolButton(box);
        down->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {up, down}) {
            // Integer arithmetic: a font height of 16 gives 16 * 3 / 4 + 2 = 14 pixels for each
            // arrow.
            b->setFixedHeight(b->fontMetrics().height() * 3 / 4 + 2);
            l->addWidget(b);
        }
        return box;
    };

    grid->addWidget(new QLabel("Write", group), 0, 0);
    grid->addWidget(new QLabel("Read", group), 1, 0);
    for (int i = 0; i < 8; ++i) {
        EdWrite[i] = ByteBox(group, QString("EdWrite%1").arg(i + 1));
        EdRead[i] = ByteBox(group, QString("EdRead%1").arg(i + 1));
        EdRead[i]->setReadOnly(true);
        grid->addWidget(EdWrite[i], 0, 1 + i);
        grid->addWidget(EdRead[i], 1, 1 + i);
    }
    grid->addWidget(new QLabel("Length", group), 0, 9);
    EdWriteLen = new QLineEdit("8", group);
    EdWriteLen->setObjectName("EdWriteLen");
    EdReadLen = new QLineEdit("8", group);
    EdReadLen->setObjectName("EdReadLen");
    for (QLineEdit* e : {EdWriteLen, EdReadLen})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance("888") + 16);
    grid->addWidget(EdWriteLen, 0, 10);
    grid->addWidget(upDown("UpDownWriteLen", UpDownWriteLenUp, UpDownWriteLenDown), 0, 11);
    grid->addWidget(EdReadLen, 1, 10);
    grid->addWidget(upDown("UpDownReadLen", UpDownReadLenUp, UpDownReadLenDown), 1, 11);

    auto* address = new QHBoxLayout;
    address->addWidget(new QLabel("Address", group));
    for (int i = 0; i < 3; ++i) {
        EdAddress[i] = ByteBox(group, QString("EdAddress%1").arg(i + 1));
        EdAddress[i]->setText("00");
        address->addWidget(EdAddress[i]);
    }
    address->addStretch(1);
    grid->addLayout(address, 2, 0, 1, 12);

    auto* commands = new QGroupBox("Command", group);
    commands->setObjectName("RadioGroupCommand");
    auto* cl = new QGridLayout(commands);
    RadioGroupCommand = new QButtonGroup(commands);
    const auto& table = SpiTestCommands();
    // Rounds up, so that two columns hold every command: 7 entries give 4 rows, with entries 0 to
    // 3 in the first column and 4 to 6 in the second.
    const int rows = (static_cast<int>(table.size()) + 1) / 2;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        auto* b = new QRadioButton(table[static_cast<std::size_t>(i)].name, commands);
        // The button's id is its index in the table; RadioGroupCommandClick finds the entry again
        // by it.
        RadioGroupCommand->addButton(b, i);
        cl->addWidget(b, i % rows, i / rows);
    }
    grid->addWidget(commands, 3, 0, 1, 12);

    BtnExecute = new QPushButton("Execute", this);
    BtnExecute->setObjectName("BtnExecute");
    // Push buttons in a QDialog are auto-default, so without this Enter in a text box could press
    // Execute and send the command.
    BtnExecute->setAutoDefault(false);
    BtnExecute->setMinimumWidth(
        std::max(75, BtnExecute->fontMetrics().horizontalAdvance("Execute") + 24));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnExecute);
    top->addLayout(buttons);

    connect(RadioGroupCommand, &QButtonGroup::idClicked, this,
            [this] { RadioGroupCommandClick(); });
    connect(UpDownWriteLenUp, &QToolButton::clicked, this, [this] { UpDownWriteLenClick(true); });
    connect(UpDownWriteLenDown, &QToolButton::clicked, this,
            [this] { UpDownWriteLenClick(false); });
    connect(UpDownReadLenUp, &QToolButton::clicked, this, [this] { UpDownReadLenClick(true); });
    connect(UpDownReadLenDown, &QToolButton::clicked, this, [this] { UpDownReadLenClick(false); });
    connect(BtnExecute, &QPushButton::clicked, this, [this] { BtnExecuteClick(); });
}

void TFmSPITest::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

// The address boxes are left alone, so an address typed earlier is still there when the window is
// shown again.
void TFmSPITest::FormShow() {
    EdWriteLen->setText("8");
    EdReadLen->setText("8");
    RadioGroupCommand->button(kSpiTestJedecItem)->setChecked(true);
    // setChecked does not emit idClicked, so the handler is called here; it replaces the lengths
    // of 8 with the command's own.
    RadioGroupCommandClick();
}

// Shows the first n boxes; 0 hides the whole row. A hidden box keeps its text, which reappears
// when the length grows again.
void TFmSPITest::showBoxes(std::array<QLineEdit*, 8>& row, int n) {
    for (int i = 0; i < 8; ++i)
        row[static_cast<std::size_t>(i)]->setVisible(i < n);
}

// The address is read at the moment of the click. Editing it later leaves the write boxes as they
// are until a command is clicked again. An address box that does not read as hex counts as 00.
void TFmSPITest::RadioGroupCommandClick() {
    std::uint8_t a[3] = {};
    for (int i = 0; i < 3; ++i)
        a[i] = BoxByte(EdAddress[static_cast<std::size_t>(i)]).value_or(0);
    const int item = RadioGroupCommand->checkedId();
    const auto& table = SpiTestCommands();
    // checkedId() is -1 when no button is checked.
    if (item < 0 || item >= static_cast<int>(table.size()))
        return;
    const SpiTestCommand& c = table[static_cast<std::size_t>(item)];
    const auto bytes = SpiTestCommandBytes(item, a[0], a[1], a[2]);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        EdWrite[i]->setText(Hex2(bytes[i]));
    showBoxes(EdWrite, c.writeLength);
    for (int i = 0; i < c.readLength; ++i)
        EdRead[static_cast<std::size_t>(i)]->clear();
    showBoxes(EdRead, c.readLength);
    EdWriteLen->setText(QString::number(c.writeLength));
    EdReadLen->setText(QString::number(c.readLength));
}

void TFmSPITest::UpDownWriteLenClick(bool up) {
    // Steps from whatever length is typed, then clamps: down from 0 gives -1 and stays at 0, and
    // up from the maximum stays there.
    const int n = std::clamp(SpiTestLength(EdWriteLen->text().toStdString()) + (up ? 1 : -1), 0,
                             kSpiTestMaxBytes);
    EdWriteLen->setText(QString::number(n));
    showBoxes(EdWrite, n);
}

void TFmSPITest::UpDownReadLenClick(bool up) {
    const int n = std::clamp(SpiTestLength(EdReadLen->text().toStdString()) + (up ? 1 : -1), 0,
                             kSpiTestMaxBytes);
    EdReadLen->setText(QString::number(n));
    showBoxes(EdRead, n);
}

void TFmSPITest::BtnExecuteClick() {
    BtnExecute->setEnabled(false);
    // Lengths typed outside 0..8 are taken as the nearest that fits the
    // eight boxes.
    const int writeLen = SpiTestLength(EdWriteLen->text().toStdString());
    const int readLen = SpiTestLength(EdReadLen->text().toStdString());
    for (QLineEdit* e : EdRead)
        e->clear();
    // Paints at once, because the calls below hold the UI thread; otherwise the old reply could
    // stay visible while the new command runs.
    repaint();
    // All bytes are parsed before the chip is selected, so one unreadable box stops the action
    // with nothing sent. The first such box gets the focus.
    std::vector<std::uint8_t> out;
    bool readable = true;
    for (int i = 0; i < writeLen && readable; ++i) {
        const auto b = BoxByte(EdWrite[static_cast<std::size_t>(i)]);
        if (!b) {
            // Nothing is sent that the user did not write.
            EdWrite[static_cast<std::size_t>(i)]->setFocus();
            EdWrite[static_cast<std::size_t>(i)]->selectAll();
            readable = false;
        } else {
            out.push_back(*b);
        }
    }
    if (readable) {
        // A flag left by an earlier Cancel or a closed window would end this
        // action before it sends anything.
        if (m_newAction)
            m_newAction();
        bool ok = m_spi.SpiSelect(true);
        if (ok) {
            // A write length of 0 skips the send and goes straight to the read; a read length of 0
            // ends the command after the send.
            ok = out.empty() || m_spi.SpiSendBytes(out);
            if (ok && readLen > 0) {
                const auto in = m_spi.SpiReadBytes(readLen, 2);
                ok = in.has_value();
                if (in)
                    for (std::size_t i = 0; i < in->size(); ++i)
                        EdRead[i]->setText(Hex2((*in)[i]));
            }
        }
        // Taken before the deselect, which is another call on the same programmer and might change
        // its failure text.
        const std::string why = ok ? std::string() : m_spi.failureText();
        m_spi.SpiSelect(false); // in every case
        if (!ok && m_say)
            m_say(texts::kCommunicationError + (why.empty() ? std::string() : "\n" + why));
    }
    // Reached on the unreadable-box path too, since that one only skips the block above.
    BtnExecute->setEnabled(true);
}

} // namespace zu
