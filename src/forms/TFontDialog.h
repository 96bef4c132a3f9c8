#pragma once

#include <QColor>
#include <QFontDialog>

class QComboBox;

// A font dialog whose effects also offer the text colour.
class TFontDialog : public QFontDialog
{
    Q_OBJECT

public:
    explicit TFontDialog(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    QColor color() const;
    void setColor(const QColor &color);

private:
    QComboBox *m_color;
};
