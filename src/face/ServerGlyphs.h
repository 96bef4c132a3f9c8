#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class X11Pictures;

// A line of text drawn from pictures of its glyphs that the X server keeps:
// each glyph is made once over what lies under the text, and a change of a
// glyph or two sends a few copy requests.
class ServerGlyphs
{
public:
    explicit ServerGlyphs(std::unique_ptr<X11Pictures> pictures);
    ~ServerGlyphs();

    // What lies under the text, as far right as the text may ever reach.
    void setBackground(const QImage &under);
    bool hasBackground() const { return !m_background.isNull(); }
    int backgroundWidth() const { return m_background.width(); }
    // The look has changed: the background and what is shown are made anew.
    void forget();

    // Where and in which face each character is drawn: the letters' face
    // where lettersAt says so, else the digits'. Another layout may take
    // other glyphs, so every picture is dropped.
    void layOut(const QFont &digits, const QFont &letters, const QList<bool> &lettersAt, qreal left, qreal baseline);

    // Draws shown from its character from on (from 0 with the space left and
    // right of it) in an area of size.
    void draw(const QString &shown, qsizetype from, const QSize &size, const QColor &ink);
    // The text last drawn, empty once forgotten.
    QString drawn() const { return m_drawn; }
    void flush();

private:
    std::unique_ptr<X11Pictures> m_pictures;
    QImage m_background;
    int m_columnsAlike = 0;
    bool m_digitsMove = false;
    QFont m_faces[2];
    QList<bool> m_lettersAt;
    qreal m_left = 0;
    qreal m_baseline = 0;
    // By character and face, digits' or letters'.
    QHash<quint64, qreal> m_advances;
    QString m_drawn;
};
