#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// A soft shadow round a widget with rounded corners, drawn only outside the widget's shape. It is
// a sibling placed just below the widget. A QGraphicsEffect would instead render the widget and
// blur it again on every repaint of anything inside it, so an animation in a shadowed card would
// cost the whole card each frame; here it costs only its own rect.
//
// The shadow of a straight edge is the same all along it, so a large shadow is drawn from the blur
// of a small body (nine-slice): its corners as they are, the middle row and column of its edges
// stretched. One such tile, in the pixmap cache, serves every widget of the same look.
class DropShadow : public QWidget {
    Q_OBJECT
public:
    // Follows `target` (its parent, geometry, visibility and stacking) and goes with it.
    // `blurRadius` and `offsetY` in points; the colour carries the shadow's opacity.
    DropShadow(QWidget* target, const QColor& color, double blurRadius, double offsetY, double cornerRadius);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // The opacity of the widget's own fill: a translucent widget casts a fainter shadow.
    void setShapeOpacity(double opacity);
    QWidget* target() const { return m_target; }

    // The shadow of a body filling `frame` less the margins, blurred as one image: what the
    // nine slices stand for.
    QImage blurredFrame(const QSize& frame, qreal devicePixelRatio) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    int margin() const;
    // The body's extent beyond which the edges' shadows no longer change along them.
    int straightSpan() const;
    QPixmap tile(const QSize& body, qreal devicePixelRatio) const;

    QPointer<QWidget> m_target;
    QColor m_color;
    double m_blurRadius;
    double m_offsetY;
    double m_cornerRadius;
    double m_shapeOpacity = 1.0;
};
