#pragma once

#include <QPixmap>

// The application's square logo image ("AppLogo"), from the application's resources.
class AppLogo {
public:
    // The logo scaled to fit a `size` × `size` box (sharp on high-density screens too); null only
    // if the resources were not linked in. Each size is read and scaled once and kept; the
    // full-size image is not.
    static QPixmap pixmap(int size, qreal devicePixelRatio = 2.0);
};
