#pragma once

#include <QLabel>

// A clock label that keeps its whole text in view: the designator's letters are
// drawn in a face that has letters when the clock's face is a seven-segment one,
// and, where asked, the text shrinks to stay inside its parent with the same
// margin on the right as on the left. text() stays the clock text.
class ClockLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClockLabel(QWidget *parent = nullptr);

    void setFitsParent(bool fits);
    bool fitsParent() const { return m_fitsParent; }

    // The face the letters of the text are drawn in.
    QFont letterFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Run
    {
        QString text;
        bool letters;
    };
    struct Layout
    {
        QFont digits;
        QFont letters;
        QList<Run> runs;
        int width = 0;
        bool plain = true; // QLabel draws it as it is
    };

    Layout layout() const;
    Layout layoutAt(qreal scale) const;
    int widthLimit() const;

    bool m_fitsParent = false;
};
