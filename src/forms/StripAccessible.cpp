/*
 * Gives one widget class an accessible interface that lists a visible pop-up menu after the
 * ordinary children. The three child methods must agree on its index: with 3 ordinary children,
 * the count is 4 and the menu is child 3.
 */
#include "StripAccessible.h"

#include <QMenu>

namespace {

QByteArray stripClass;

QAccessibleInterface *createStripAccessible(const QString &className, QObject *object)
{
    // A null result lets Qt try its other factories for the object.
    if (className.toLatin1() != stripClass || !object->isWidgetType())
        return nullptr;
    auto *strip = static_cast<QWidget *>(object);
    // The menu may be null here; popupShown() checks for that.
    return new StripAccessible(strip, strip->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
}

}

StripAccessible::StripAccessible(QWidget *strip, QMenu *popup)
    : QAccessibleWidget(strip, QAccessible::Window)
    , m_popup(popup)
{
}

void StripAccessible::install(const char *stripClassName)
{
    // The first class name given stays, and the factory is installed once.
    if (!stripClass.isEmpty())
        return;
    stripClass = stripClassName;
    QAccessible::installFactory(createStripAccessible);
}

QMenu *StripAccessible::popupShown() const
{
    return m_popup && m_popup->isVisible() ? m_popup : nullptr;
}

int StripAccessible::childCount() const
{
    return QAccessibleWidget::childCount() + (popupShown() ? 1 : 0);
}

QAccessibleInterface *StripAccessible::child(int index) const
{
    if (QMenu *popup = popupShown(); popup && index == QAccessibleWidget::childCount())
        return QAccessible::queryAccessibleInterface(popup);
    return QAccessibleWidget::child(index);
}

int StripAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (child && popupShown() && child->object() == m_popup)
        return QAccessibleWidget::childCount();
    return QAccessibleWidget::indexOfChild(child);
}
