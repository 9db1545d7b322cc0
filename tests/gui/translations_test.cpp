#include "base/qttranslations.h"
#include "support/messageboxes.h"
#include "ui/dialogs.h"
#include "ui/errors.h"

#include <QApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Language
{
    const char *locale;
    QStringList confirmButtons; // OK, Cancel
    QString errorButton;
};

// The launcher's own prompt and error box, shown by the code the forms use,
// after the translations the program installs at start for the player's
// language. A language Qt has no translation for keeps the English texts.
TEST(QtTranslations, MessageBoxesAnswerInThePlayersLanguage)
{
    const Language languages[] = {
        {"zh_CN", {"确定", "取消"}, "确定"}, {"de_DE", {"OK", "Abbrechen"}, "OK"},
        {"fr_FR", {"OK", "Annuler"}, "OK"}, {"en_US", {"OK", "Cancel"}, "OK"},
        {"eo", {"OK", "Cancel"}, "OK"}, // no Esperanto in Qt's catalogues
    };
    for (const Language &language : languages) {
        SCOPED_TRACE(language.locale);
        const QList<QTranslator *> installed
            = korvane::installQtTranslations(*qApp, QLocale(QString::fromLatin1(language.locale)));
        {
            MessageBoxAnswerer answerer(QMessageBox::Cancel);
            EXPECT_FALSE(
                korvane::confirm(QStringLiteral("要退出Korvane吗？"), QStringLiteral("退出确认")));
            korvane::showException(std::make_exception_ptr(std::runtime_error("broken")));
            ASSERT_EQ(answerer.seen().size(), 2);
            EXPECT_EQ(answerer.seen()[0].buttonTexts, language.confirmButtons);
            EXPECT_EQ(answerer.seen()[1].buttonTexts, QStringList {language.errorButton});
        }
        for (QTranslator *translator : installed) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}

} // namespace
