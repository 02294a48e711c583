#pragma once
#include <QIcon>

// The maintenance window's own icon: one 48 x 48 image, 32 bits per pixel
// (a parameter sheet with a percentage seal), drawn once.
QIcon editorIcon();
