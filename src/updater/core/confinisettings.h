#pragma once

#include "updateservices.h"

namespace korvane::updater {

// Reads the update settings afresh from conf.ini in the given directory.
class ConfIniSettings : public SettingsSource
{
public:
    explicit ConfIniSettings(QString programDirectory);
    UpdateSettings read() override;

private:
    QString m_programDirectory;
};

} // namespace korvane::updater
