#pragma once
// The register table toolbar's pictures, drawn rather than shipped as files.
#include <QIcon>

class QPainter;

namespace zu {

enum class RegTableIcon {
    Setup,
    ReadPage,
    ReadAll,
    WritePage,
    WriteAll,
    WriteDifference,
    SendText,
    SaveRegisters,
    ShowDifference,
    HideDifference,
    SetReference
};

QIcon MakeRegTableIcon(RegTableIcon which);

// The Setup gear on a 48 x 48 picture. The main window's toolbar shows the
// same gear for its Setup.
void PaintSetupGear(QPainter& p);

} // namespace zu
