#pragma once

#include <QAccessibleWidget>

class QMenu;

// The strip clock as assistive technology sees it: its pop-up menu, a window of
// its own that Qt leaves out of every tree, is one of its children while it is open.
class StripAccessible : public QAccessibleWidget
{
public:
    StripAccessible(QWidget *strip, QMenu *popup);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    // Makes Qt build this interface for the strip's class.
    static void install(const char *stripClassName);

private:
    QMenu *popupShown() const;

    QMenu *m_popup;
};
