#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// Turns the bytes of an operator's text file into text. A byte-order mark
// decides (FF FE: UTF-16LE, EF BB BF: UTF-8) and is dropped; otherwise the
// bytes are UTF-8 when they are valid UTF-8, and GB18030 (the code page 936
// family the operators' existing files are written in) when they are not.
// Undecodable bytes become U+FFFD; nothing is ever refused.
QString decodeSettingsText(const QByteArray &bytes);

} // namespace korvane
