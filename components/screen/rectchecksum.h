// The checksum of a screen rectangle that GetRectCheckSum and WaitRectChanged compare.
#pragma once

#include <QImage>
#include <functional>

// Sums the low 32 bits of colour x n as a signed number over the rectangle (both bounds
// inclusive), n counting the pixels from 1 column by column (x outer, y inner); the result is
// the sum / 1000. Points outside the image count as colour 0 (they still count in n).
// progress runs after every `every` pixels of a row (and at each row's end) and returns false
// to stop early. An empty rectangle gives 0.
long double RectCheckSum(const QImage& screen, int x1, int y1, int x2, int y2,
                         const std::function<bool()>& progress = {}, int every = 1);
