#pragma once
// A panel file's icon as Qt shows it: the 16 x 16, 4-bit bitmap decoded in
// memory, the colour of its bottom-left pixel transparent.
#include <QColor>
#include <QIcon>

#include <cstdint>
#include <string>
#include <vector>

namespace zu {

// Null with a reason when the bytes are not such a bitmap.
QIcon PanelIconFromBitmap(const std::vector<std::uint8_t>& bmp, QColor background,
                          std::string* why);
// The icon of a configuration file for its toolbar button; null when the
// file has none. False when the file cannot be opened.
bool LoadConfigIcon(const std::string& path, QColor background, QIcon& icon);

} // namespace zu
