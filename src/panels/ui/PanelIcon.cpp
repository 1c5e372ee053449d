/*
 * Decodes a panel's icon bitmap into a QIcon with one colour made transparent. LoadConfigIcon gets
 * the bytes from the configuration file and hands them to PanelIconFromBitmap, which has
 * IconFromBitmap check them before Qt decodes them.
 */
#include "panels/ui/PanelIcon.h"

#include "panels/PanelConfig.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace zu {

QIcon PanelIconFromBitmap(const std::vector<std::uint8_t>& bmp, QColor background,
                          std::string* why) {
    // The same checks the icon builder makes (16 x 16, 4 bits, whole data).
    if (panels::IconFromBitmap(bmp, why).empty())
        return {};
    QImage image;
    if (!image.loadFromData(bmp.data(), int(bmp.size()), "BMP")) {
        if (why)
            *why = "the icon's bitmap cannot be read";
        return {};
    }
    // Indexed pixels hold no alpha of their own, so the image becomes ARGB first. The key colour
    // is copied before the loop, because the loop clears the bottom-left pixel too.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == transparent)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    QPixmap on(image.size());
    on.fill(background.isValid() ? background : Qt::transparent);
    QPainter p(&on);
    p.drawImage(0, 0, image);
    p.end();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

bool LoadConfigIcon(const std::string& path, QColor background, QIcon& icon) {
    std::vector<std::uint8_t> bmp;
    icon = QIcon();
    if (!panels::LoadConfigIconBytes(path, bmp))
        return false;
    // A refused bitmap leaves the icon null but still returns true; false is kept for a file that
    // cannot be opened.
    if (!bmp.empty())
        icon = PanelIconFromBitmap(bmp, background, nullptr);
    return true;
}

} // namespace zu
