#include "compositing.h"

#include "browser/core/softwarerenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <string>

namespace korvane {
namespace {

std::string openGLRenderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *renderer
        = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::string name = renderer ? renderer : "";
    context.doneCurrent();
    return name;
}

} // namespace

void chooseCompositing()
{
    if (isSoftwareRenderer(openGLRenderer()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace korvane
