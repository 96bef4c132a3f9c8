#include "LayoutFaces.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

LayoutFaces::LayoutFaces(const StandIns &standIns, QObject *parent)
    : QObject(parent)
{
    // Not hasFamily(): it runs the font configuration's substitutions for
    // each name asked, which costs as much as building a window.
    const QStringList installed = QFontDatabase::families();
    for (const auto &[face, standIn] : standIns) {
        QFont::insertSubstitution(face, standIn);
        if (!installed.contains(face, Qt::CaseInsensitive) && installed.contains(standIn, Qt::CaseInsensitive))
            m_replaced.insert(face, standIn);
    }
    if (!m_replaced.isEmpty())
        QCoreApplication::instance()->installEventFilter(this);
}

QFont LayoutFaces::withStandIn(const QFont &font) const
{
    QStringList families = font.families();
    if (families.isEmpty())
        return font;
    const auto standIn = m_replaced.constFind(families.first());
    if (standIn == m_replaced.cend())
        return font;
    families.first() = *standIn;
    QFont replaced = font;
    replaced.setFamilies(families);
    return replaced;
}

bool LayoutFaces::eventFilter(QObject *watched, QEvent *event)
{
    // Sent from inside setFont(), before the widget has measured anything
    // in the new font. A family the widget shares with its parent is the
    // parent's to replace: it then passes the stand-in down.
    if (event->type() == QEvent::FontChange && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const QFont font = widget->font();
        const QWidget *parent = widget->isWindow() ? nullptr : widget->parentWidget();
        if (!parent || parent->font().families() != font.families()) {
            const QFont replaced = withStandIn(font);
            if (replaced.families() != font.families())
                widget->setFont(replaced);
        }
    }
    return QObject::eventFilter(watched, event);
}
