#pragma once

#include "FormatSettings.h"

#include <QString>

// Format settings taken from the C library's LC_TIME data.
namespace LocaleSource {

struct LangInfo
{
    QString timeFormat;      // T_FMT
    QString timeFormatAmPm;  // T_FMT_AMPM, what %r stands for
    QString dateFormat;      // D_FMT
    QString am;              // AM_STR
    QString pm;              // PM_STR
};

// An empty name means the user's own LC_TIME from the environment.
// Returns false when the C library has no such locale.
bool langInfo(const QByteArray &localeName, LangInfo *info);

FormatSettings fromLangInfo(const LangInfo &info);

// The user's settings, or the defaults if the user's locale is not installed.
FormatSettings current();

}
