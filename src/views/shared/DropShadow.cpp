#include "views/shared/DropShadow.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmapCache>
#include <cmath>

DropShadow::DropShadow(QWidget* target, const QColor& color, double blurRadius, double offsetY, double cornerRadius)
    : QWidget(target->parentWidget()),
      m_target(target),
      m_color(color),
      m_blurRadius(blurRadius),
      m_offsetY(offsetY),
      m_cornerRadius(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    follow();
}

void DropShadow::setColor(const QColor& color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void DropShadow::setShapeOpacity(double opacity) {
    if (opacity != m_shapeOpacity) {
        m_shapeOpacity = opacity;
        update();
    }
}

int DropShadow::margin() const {
    return static_cast<int>(std::ceil(m_blurRadius + std::abs(m_offsetY)));
}

int DropShadow::straightSpan() const {
    // A corner's shadow fades out within about twice the blur radius of its end; an odd span has
    // a middle row and column of its own.
    return 2 * static_cast<int>(std::ceil(m_cornerRadius + 5 * m_blurRadius + std::abs(m_offsetY))) + 1;
}

void DropShadow::follow() {
    if (!m_target) {
        return;
    }
    QWidget* parent = m_target->parentWidget();
    if (parentWidget() != parent) {
        setParent(parent);
    }
    if (!parent || m_target->isWindow()) {
        hide();
        return;
    }
    const int m = margin();
    setGeometry(m_target->geometry().adjusted(-m, -m, m, m));
    stackUnder(m_target);
    setVisible(!m_target->isHidden());
}

bool DropShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange:
                follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QImage DropShadow::blurredFrame(const QSize& frame, qreal ratio) const {
    const int m = margin();
    const QRectF body = QRectF(QPointF(), QSizeF(frame)).adjusted(m, m, -m, -m);  // where the widget lies
    QImage shape(frame * ratio, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        QColor shade = m_color;
        shade.setAlphaF(m_color.alphaF() * m_shapeOpacity);
        painter.setBrush(shade);
        painter.drawRoundedRect(body.translated(0, m_offsetY), m_cornerRadius, m_cornerRadius);
    }
    // Blurred once, with the same filter the toolkit's shadow effect uses.
    QGraphicsScene scene;
    QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(shape));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(m_blurRadius * ratio);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        const QRectF area(QPointF(), QSizeF(shape.size()));
        scene.render(&painter, area, area);
        // The shadow lies outside the widget: a translucent widget would otherwise show its blurred
        // middle through the fill, darker inside than along the edges.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(body, m_cornerRadius, m_cornerRadius);
    }
    return out;
}

QPixmap DropShadow::tile(const QSize& body, qreal ratio) const {
    const QString key = QStringLiteral("keyloom-shadow/%1/%2/%3/%4/%5/%6x%7@%8")
                            .arg(m_color.rgba(), 8, 16)
                            .arg(m_shapeOpacity)
                            .arg(m_blurRadius)
                            .arg(m_offsetY)
                            .arg(m_cornerRadius)
                            .arg(body.width())
                            .arg(body.height())
                            .arg(ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const int m = margin();
        pixmap = QPixmap::fromImage(blurredFrame(body + QSize(2 * m, 2 * m), ratio));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

void DropShadow::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const int m = margin();
    const QSize body = size() - QSize(2 * m, 2 * m);
    if (body.isEmpty()) {
        return;
    }
    // The blur works on pixel pairs from the image's origin, so the stretch of a row or column must
    // be an even number of device pixels: the tile is that much shorter than the body. At a scale
    // with no such length the whole shadow is blurred.
    int step = 0;
    for (int k = 1; k <= 16 && step == 0; ++k) {
        const qreal pixels = k * ratio;
        if (std::abs(pixels - std::round(pixels)) < 1e-6 && qRound(pixels) % 2 == 0) {
            step = k;
        }
    }
    const int span = straightSpan();
    const auto tileExtent = [span, step](int extent) {
        return step == 0 || extent <= span ? extent : span + (extent - span) % step;
    };
    const QSize tileBody(tileExtent(body.width()), tileExtent(body.height()));
    const QPixmap source = tile(tileBody, ratio);

    // Along each axis, in device pixels, the tile's parts and where they go: the whole tile, or its
    // two ends with the middle row (or column) stretched between them.
    struct Part {
        int from, length, to, toLength;
    };
    const auto parts = [m, ratio](int extent, int tileExtent, int pixels, int tilePixels) {
        if (extent == tileExtent) {
            return QList<Part>{{0, pixels, 0, pixels}};
        }
        const int head = qRound((m + (tileExtent - 2 * m - 1) / 2) * ratio);
        const int tail = tilePixels - head - 1;
        return QList<Part>{
            {0, head, 0, head}, {head, 1, head, pixels - head - tail}, {head + 1, tail, pixels - tail, tail}};
    };
    const QSize pixels = size() * ratio;  // as the whole shadow's image would be
    QPainter painter(this);
    painter.scale(1 / ratio, 1 / ratio);
    for (const Part& y : parts(size().height(), tileBody.height() + 2 * m, pixels.height(), source.height())) {
        for (const Part& x : parts(size().width(), tileBody.width() + 2 * m, pixels.width(), source.width())) {
            painter.drawPixmap(QRect(x.to, y.to, x.toLength, y.toLength), source,
                               QRect(x.from, y.from, x.length, y.length));
        }
    }
}
