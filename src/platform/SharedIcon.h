#pragma once
#include "VPlatformExport.h"
#include <QIcon>
#include <QPixmap>
#include <QString>

// The icon of an image file or resource, one for the whole process per
// path. Qt keeps the pixmaps an icon is drawn at in its global pixmap cache
// under that icon's own key and never forgets the keys, so icons made anew
// for every window (each load of a module) would pile up there for good.
VPLATFORM_EXPORT QIcon sharedIcon(const QString& path);

// The picture of an image file or resource, read by the format its suffix
// names (with format detection where that fails).
VPLATFORM_EXPORT QPixmap pixmapOfFile(const QString& path);
