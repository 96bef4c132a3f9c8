#pragma once

#include <QString>

#include <stdexcept>

// A failure of an alarm player, carrying the media service's own text.
class EMCIDeviceError : public std::runtime_error
{
public:
    explicit EMCIDeviceError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text)
    {
    }

    QString text() const { return m_text; }

private:
    QString m_text;
};
