#pragma once

#include <QList>
#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace korvane {

// Installs Qt's own translations for the locale (Debian: qt6-translations-l10n),
// so that message boxes answer in the player's language: 确定 and 取消 for
// zh_CN. Where Qt has none for the locale, its English texts stay. Returns the
// translators installed, owned by the application.
QList<QTranslator *> installQtTranslations(QCoreApplication &app, const QLocale &locale);

} // namespace korvane
