#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace korvane {

QList<QTranslator *> installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    QList<QTranslator *> installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The widgets' texts, and the page engine's own (its context menu).
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)
            && app.installTranslator(translator))
            installed.append(translator);
        else
            delete translator;
    }
    return installed;
}

} // namespace korvane
