#pragma once

// Reading printed tickets: a dot is ink when it is darker than mid-grey.

#include <QImage>
#include <QRect>

inline bool Black(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The dots of ink inside box.
inline int Ink(const QImage& image, const QRect& box) {
    int n = 0;
    const QRect r = box.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Black(image, x, y);
    return n;
}
