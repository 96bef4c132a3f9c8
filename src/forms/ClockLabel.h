#pragma once

#include <QLabel>

#include <memory>

class ServerGlyphs;

// A clock label that keeps its whole text in view: the designator's letters are
// drawn in a face that has letters when the clock's face is a seven-segment one,
// and, where asked, the text shrinks to stay inside its parent with the same
// margin on the right as on the left. text() stays the clock text.
//
// On X11 the label is a window of its own, drawn from pictures of its glyphs
// that the X server keeps: a tick costs a few copy requests, not a repaint
// of the label and what lies under it.
class ClockLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClockLabel(QWidget *parent = nullptr);
    ~ClockLabel() override;

    // Sets the text and fits the label's width to it. On the X server, only
    // the glyphs that change are drawn.
    void showText(const QString &text);

    void setFitsParent(bool fits);

    // The face the letters of the text are drawn in.
    QFont letterFont() const;

    // The text with every digit made 0: the texts of a shape differ only in
    // their digits.
    static QString shapeOf(const QString &text);
    // The text with every digit made the widest digit of its kind in font:
    // the widest text of its shape.
    static QString widestOf(const QString &text, const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QPaintEngine *paintEngine() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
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

    void fitWidth();
    void moveToServer();
    bool readyOnServer();
    void drawOnServer();
    void grabBackground();
    void layOutFace();
    void forgetFace();
    void leaveServer();

    bool m_fitsParent = false;
    // The shape and face the width was fitted for.
    QString m_fittedShape;
    QFont m_fittedFont;

    bool m_serverDecided = false;
    bool m_onServer = false;
    bool m_grabbing = false;
    bool m_grabPending = false;
    std::unique_ptr<ServerGlyphs> m_glyphs;
    // The shape the glyphs were laid out for.
    QString m_faceShape;
};
