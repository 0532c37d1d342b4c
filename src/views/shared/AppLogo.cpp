#include "views/shared/AppLogo.h"

#include <QHash>
#include <QImageReader>

// Resources of a static library are registered only when something asks for them. The macro
// must be used outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(keyloom);
}

QPixmap AppLogo::pixmap(int size, qreal devicePixelRatio) {
    if (size <= 0) {
        return {};
    }
    // The two or three sizes the views use, each as it is drawn; the full-size image is not kept.
    static QHash<std::pair<int, qreal>, QPixmap> scaled;
    const std::pair<int, qreal> key(size, devicePixelRatio);
    if (const auto it = scaled.constFind(key); it != scaled.constEnd()) {
        return it.value();
    }
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
    // Named, so that no image plugin is loaded to guess the format.
    QImageReader reader(QStringLiteral(":/keyloom/AppLogo.png"), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage logo = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (logo.isNull()) {
        return {};
    }
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap result = QPixmap::fromImage(logo.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    result.setDevicePixelRatio(devicePixelRatio);
    return scaled.insert(key, result).value();
}
