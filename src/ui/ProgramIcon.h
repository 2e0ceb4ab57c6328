#pragma once
// The program's icon, drawn rather than loaded: the window, the tray and the package's
// icon files (made from it at build time) show the same picture.
#include <QImage>

// The icon at size x size pixels (the drawing is laid out on 64 and scaled).
QImage programIconImage(int size);
