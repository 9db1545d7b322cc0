#pragma once

#include <QImage>
#include <QString>

namespace korvane {

// Loads a PNG picture; a missing, unreadable or non-PNG file raises an Error
// whose message names the file and what is wrong with it.
QImage loadPngPicture(const QString &path);

} // namespace korvane
