#pragma once
// The register table toolbar's pictures, drawn rather than shipped as files.
#include <QIcon>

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

} // namespace zu
