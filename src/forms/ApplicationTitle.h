#pragma once

#include <QString>

// The program file's name without folder, cut at its first full stop,
// every letter after the first in lower case.
QString applicationTitle(const QString &programPath);
