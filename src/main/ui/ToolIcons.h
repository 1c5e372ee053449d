#pragma once
// The toolbar's pictures, drawn rather than shipped as image files.
#include <QIcon>

namespace zu {

enum class ToolIcon { Connect, Disconnect, OpenProject, Setup, Flush, SendText, Xmodem,
                      RegisterTable, Gamma };

QIcon MakeToolIcon(ToolIcon which);

} // namespace zu
