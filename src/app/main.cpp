#include "Unit6.h"
#include "application.h"
#include "startup.h"

#include "browser/sharedprofile.h"

int main(int argc, char *argv[])
{
    // Qt WebEngine shares its GL contexts with the widgets that show it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    korvane::Application app(argc, argv);

    const int exitCode = korvane::runForms(app,
        {
            [] { return new TForm6; },
        });
    // The pages are gone with their forms; the profile they shared goes last.
    korvane::releaseSharedProfile();
    return exitCode;
}
