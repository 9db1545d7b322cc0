#include "cacheclearing.h"

#include "app/errors.h"
#include "sharedprofile.h"

#include <QMessageBox>
#include <QWebEngineProfile>

namespace korvane {

void ClearBrowserCache()
{
    // Cookies live in the cookie store, apart from the HTTP cache: they stay.
    sharedProfile()->clearHttpCache();
    QMessageBox::information(
        nullptr, applicationTitle(), QStringLiteral("清理成功！"), QMessageBox::Ok);
}

} // namespace korvane
