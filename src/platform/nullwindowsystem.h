#pragma once

#include "windowsystem.h"

namespace korvane::platform {

// For platforms without shapes or task-bar hints: the calls do nothing.
class NullWindowSystem : public WindowSystem
{
public:
    void setShapes(QWidget *, const QRegion &, const QRegion &) override { }
    void setSkipTaskbar(QWidget *) override { }
    QRect primaryWorkArea() override;
    QRect primaryMonitor() override;
};

} // namespace korvane::platform
