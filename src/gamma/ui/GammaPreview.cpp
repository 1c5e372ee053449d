// TFmGamma's bitmap preview: "Load simulation Image" and "Action Image".
#include "gamma/ui/TFmGamma.h"

#include "app/AppContext.h"
#include "board/Prompts.h"
#include "gamma/GammaBitmap.h"
#include "gamma/GammaTexts.h"
#include "project/ProjectState.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace zu::gamma {

namespace {
// A preview larger than this many pixels is refused rather than decoded.
constexpr qint64 kMaxPixels = 16LL * 1024 * 1024;
} // namespace

void TFmGamma::LoadImageClick() {
    if (m_model.busy)
        return;
    if (const auto name = chooseInput("Load simulation Image", texts::kBitmapFilter))
        loadImage(QString::fromStdString(*name));
}

bool TFmGamma::loadImage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_ctx.prompts.message(std::string(texts::kCannotOpenFile) + path.toStdString() + "]");
        return false;
    }
    // The head alone is read first, so that the kind and size of the picture are checked before
    // the decoder allocates memory for it.
    const QByteArray head = f.read(64);
    const auto header = ReadBmpHeader(std::string_view(head.constData(), size_t(head.size())));
    if (!header) {
        m_ctx.prompts.message(path.toStdString() + ": not a bitmap (.bmp) file.");
        return false;
    }
    // The product is formed in 64 bits, so large sides cannot overflow before the comparison. 5000
    // x 4000 gives 20000000, which is over the limit of 16777216.
    if (qint64(header->width) * header->height > kMaxPixels) {
        m_ctx.prompts.message(path.toStdString() + ": the bitmap (" +
                              std::to_string(header->width) + " x " +
                              std::to_string(header->height) + ") is too large to preview.");
        return false;
    }
    QImageReader reader(path, "bmp");
    QImage img = reader.read();
    if (img.isNull()) {
        m_ctx.prompts.message(path.toStdString() + ": " + reader.errorString().toStdString());
        return false;
    }
    m_bitmap = img;
    // The depth named in the file travels with the image as text, because the decoded image may
    // have another format. ActionImageClick reads it back.
    m_bitmap.setText("bits", QString::number(header->bitsPerPixel));
    Image2->setPixmap(QPixmap::fromImage(m_bitmap));
    Image2->resize(m_bitmap.size());
    return true;
}

void TFmGamma::ActionImageClick() {
    if (m_model.busy)
        return;
    if (m_bitmap.isNull() || !PreviewableDepth(m_bitmap.text("bits").toInt())) {
        m_ctx.prompts.message(texts::kBitmapDepth);
        return;
    }
    // After this each pixel is one QRgb, which the casts of the scan lines below rely on.
    const QImage src = m_bitmap.convertToFormat(QImage::Format_RGB32);
    // The result is 400 pixels wide whatever the source: a 640 pixel picture loses its right 240
    // columns, and a 300 pixel one leaves 100 columns in the button colour.
    QImage out(400, src.height(), QImage::Format_RGB32);
    out.fill(palette().button().color());
    // The 8-bit tables serve in 10-bit mode too, since a channel value of 0 to 255 is both the
    // index and the output.
    const auto& t = m_model.tables.t8;
    const int w = std::min(400, src.width());
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            o[x] = qRgb(t[kRed][qRed(in[x])], t[kGreen][qGreen(in[x])], t[kBlue][qBlue(in[x])]);
    }
    Image3->setPixmap(QPixmap::fromImage(out));
    Image3->resize(out.size());
}

} // namespace zu::gamma
