/*
 * Adds a colour box to Qt's font dialog. Each entry carries its colour as item data, which
 * setColor() searches and color() reads back, so the names shown are only labels. The constructor
 * fills the box before selecting the initial colour, then moves it into the effects group.
 */
#include "TFontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPixmap>

namespace {

struct NamedColor
{
    const char *name;
    QColor color;
};

const NamedColor namedColors[] = {
    {"Чёрный", QColor(0, 0, 0)},         {"Бордовый", QColor(128, 0, 0)},
    {"Зелёный", QColor(0, 128, 0)},      {"Оливковый", QColor(128, 128, 0)},
    {"Тёмно-синий", QColor(0, 0, 128)},  {"Фиолетовый", QColor(128, 0, 128)},
    {"Морской", QColor(0, 128, 128)},    {"Серый", QColor(128, 128, 128)},
    {"Серебристый", QColor(192, 192, 192)}, {"Красный", QColor(255, 0, 0)},
    {"Лайм", QColor(0, 255, 0)},         {"Жёлтый", QColor(255, 255, 0)},
    {"Синий", QColor(0, 0, 255)},        {"Фуксия", QColor(255, 0, 255)},
    {"Голубой", QColor(0, 255, 255)},    {"Белый", QColor(255, 255, 255)},
};

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    // drawRect() with a one-pixel pen reaches one pixel past the rectangle's size, so the 16 by 12
    // swatch is outlined as 15 by 11 to keep the right and bottom edges.
    QPainter(&pixmap).drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

}

TFontDialog::TFontDialog(const QFont &font, const QColor &color, QWidget *parent)
    : QFontDialog(font, parent)
    , m_color(new QComboBox(this))
{
    // The box is added to Qt's own widgets, which a native dialog would not show.
    setOption(QFontDialog::DontUseNativeDialog);
    m_color->setObjectName(QStringLiteral("ColorBox"));
    for (const NamedColor &entry : namedColors)
        m_color->addItem(swatch(entry.color), QString::fromUtf8(entry.name), entry.color);
    setColor(color);

    // The effects group is the one holding the underline and strike-out boxes.
    for (QGroupBox *group : findChildren<QGroupBox *>()) {
        if (group->layout() && !group->findChildren<QCheckBox *>().isEmpty()) {
            group->layout()->addWidget(new QLabel(tr("Цвет:"), group));
            group->layout()->addWidget(m_color);
            break;
        }
    }
}

QColor TFontDialog::color() const
{
    return m_color->currentData().value<QColor>();
}

void TFontDialog::setColor(const QColor &color)
{
    int index = m_color->findData(color);
    // A colour outside the table is appended under its hex name, such as #123456. The first one
    // gets index 16, after the 16 named entries, and setting it again finds that entry.
    if (index < 0) {
        m_color->addItem(swatch(color), color.name(), color);
        index = m_color->count() - 1;
    }
    m_color->setCurrentIndex(index);
}
