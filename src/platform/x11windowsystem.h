#pragma once

#include "windowsystem.h"

#include <QList>

#include <xcb/xcb.h>

namespace korvane::platform {

class X11WindowSystem : public WindowSystem
{
public:
    explicit X11WindowSystem(xcb_connection_t *connection);

    void setShapes(QWidget *window, const QRegion &bounding, const QRegion &input) override;
    void setSkipTaskbar(QWidget *window) override;
    QRect primaryWorkArea() override;
    QRect primaryMonitor() override;

private:
    xcb_atom_t atom(const char *name);
    QList<quint32> rootCardinals(const char *property);
    QList<QRect> rootRectangles(const QByteArray &property);

    xcb_connection_t *m_connection;
};

} // namespace korvane::platform
