#include "application.h"
#include "base/bundledqt.h"
#include "base/commandline.h"
#include "base/qttranslations.h"
#include "base/supportlog.h"
#include "browser/compositing.h"
#include "browser/core/enginesandbox.h"
#include "browser/sandboxreport.h"
#include "browser/sharedprofile.h"
#include "game/Unit2.h"
#include "launcher/Unit1.h"
#include "launcher/Unit3.h"
#include "mainform/Unit6.h"
#include "platform/x11platform.h"
#include "startlog.h"
#include "startup.h"
#include "terminationrequests.h"
#include "updater/Versiondownloadform.h"

#include <QLocale>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (korvane::printRequestedInformation(arguments))
        return 0;
    // The engine would end the program later and say less.
    const korvane::SandboxFacts sandbox = korvane::readSandboxSetting();
    if (const std::optional<QString> refusal = korvane::refusalAsRoot(sandbox)) {
        std::fprintf(stderr, "%s\n", refusal->toLocal8Bit().constData());
        korvane::logEvent(QStringLiteral("end: ") + *refusal);
        return 1;
    }
    korvane::reportSandboxAtFirstRenderer(sandbox);
    korvane::keepToBundledQt();
    if (!korvane::platform::chooseX11Platform())
        return 1;
    // Qt WebEngine shares its GL contexts with the widgets that show it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    korvane::Application app(argc, argv);
    korvane::logStart(korvane::installQtTranslations(app, QLocale::system()));
    korvane::chooseCompositing();
    korvane::TerminationRequests terminationRequests;
    QObject::connect(&terminationRequests, &korvane::TerminationRequests::requested, [] {
        if (Form6)
            Form6->close();
        else
            QApplication::quit();
    });

    // The order is load-bearing: each form may look for those made before it.
    const int exitCode = korvane::runForms(app, [] { return new TForm6; },
        {
            {[] { return new TForm3; }, korvane::AtStart::Shown},
            {[] { return new TForm1; }, korvane::AtStart::Shown},
            {[] { return new TForm2; }, korvane::AtStart::Hidden},
            {[] { return new TForm5(korvane::updater::programUpdateConfig()); },
                korvane::AtStart::Hidden},
        });
    // The pages are gone with their forms; the profile they shared goes last.
    korvane::releaseSharedProfile();
    korvane::logEvent(QStringLiteral("end: exit code %1").arg(exitCode));
    return exitCode;
}
