/*
 * Splits a line of text into whole-pixel cells and draws each from a picture kept under a key,
 * rendering it only when no such picture is kept yet. setBackground and layOut must both come
 * before draw, which copies the background under each glyph and uses the faces and positions set
 * there. drawn gives back the last text, from which a caller can tell where the next one starts to
 * differ.
 */
#include "ServerGlyphs.h"

#include "X11Pictures.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// How many columns from the left are like the first: under them a glyph
// looks the same wherever it stands.
int columnsAlike(const QImage &image)
{
    // If column 120 is the first to differ from column 0, the result is 120; an image alike
    // throughout gives its full width, and a null one gives 0.
    for (int x = 1; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != image.pixel(0, y))
                return x;
        }
    }
    return image.width();
}

}

ServerGlyphs::ServerGlyphs(std::unique_ptr<X11Pictures> pictures)
    : m_pictures(std::move(pictures))
{
}

ServerGlyphs::~ServerGlyphs() = default;

void ServerGlyphs::setBackground(const QImage &under)
{
    m_background = under.convertToFormat(QImage::Format_RGB32);
    m_columnsAlike = columnsAlike(m_background);
}

// Kept pictures stay until layOut drops them.
void ServerGlyphs::forget()
{
    m_background = QImage();
    m_drawn.clear();
}

void ServerGlyphs::layOut(const QFont &digits, const QFont &letters, const QList<bool> &lettersAt, qreal left,
                          qreal baseline)
{
    m_pictures->clear();
    m_advances.clear();
    m_faces[0] = digits;
    m_faces[1] = letters;
    m_lettersAt = lettersAt;
    const QFontMetricsF metrics(digits);
    const qreal zero = metrics.horizontalAdvance(u'0');
    m_digitsMove = false;
    for (char16_t digit = u'1'; digit <= u'9' && !m_digitsMove; ++digit)
        m_digitsMove = metrics.horizontalAdvance(QChar(digit)) != zero;
    m_left = left;
    m_baseline = baseline;
}

// Neither ink nor height is part of a picture's key, so a change of either needs layOut first, or
// old pictures would be drawn again.
void ServerGlyphs::draw(const QString &shown, qsizetype from, const QSize &size, const QColor &ink)
{
    enum Kind : quint64 { Glyph, LeftOfText, RightOfText };
    const auto keyOf = [](Kind kind, quint64 glyph, quint64 place, const QRect &area) {
        // The fields cannot overlap while place and width stay below 2^20; a glyph takes at most
        // 17 bits. The digit 7 (code 55) is 110 in the digits' face and 111 in the letters'.
        return kind << 60 | glyph << 40 | place << 20 | quint64(area.width());
    };
    const auto put = [this](quint64 key, const QRect &area, const auto &render) {
        if (area.isEmpty() || m_pictures->draw(key, area.topLeft()))
            return;
        m_pictures->keep(key, render());
        m_pictures->draw(key, area.topLeft());
    };

    const int height = size.height();
    const int left = qMax(0, qRound(m_left));
    if (from == 0) {
        const QRect area(0, 0, left, height);
        put(keyOf(LeftOfText, 0, area.left(), area), area, [&] { return m_background.copy(area); });
    }
    qreal x = m_left;
    int cellLeft = left;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        const bool letters = m_lettersAt.value(i);
        const QFont &face = m_faces[letters];
        const quint64 glyph = quint64(c.unicode()) << 1 | quint64(letters);
        auto advance = m_advances.constFind(glyph);
        if (advance == m_advances.constEnd())
            advance = m_advances.insert(glyph, QFontMetricsF(face).horizontalAdvance(c));
        // Edges are rounded from the running sum, so errors do not add up: from 4 with advances of
        // 10.4, the edges fall at 14, 25 and 35, making cells 10, 11 and 10 wide.
        const int cellRight = qMax(cellLeft, qRound(x + *advance));
        // Characters before from are still measured, as they set where the rest stand.
        if (i >= from) {
            const QRect cell(cellLeft, 0, cellRight - cellLeft, height);
            // Where the face's digits differ in width, each glyph moves with
            // those before it. Where the columns under the text are alike,
            // a glyph drawn from the whole pixel nearest its place looks the
            // same wherever it stands, so one picture serves all its places.
            const bool anywhere = m_digitsMove && cellRight <= m_columnsAlike;
            const qreal offset = anywhere ? 0 : x - cellLeft;
            // The shared place, 524288, lies far beyond any real cell's left edge, so it cannot be
            // taken for one.
            const quint64 place = anywhere ? 1 << 19 : cellLeft;
            put(keyOf(Glyph, glyph, place, cell), cell, [&] {
                QImage picture = m_background.copy(cell);
                QPainter painter(&picture);
                painter.setFont(face);
                painter.setPen(ink);
                painter.drawText(QPointF(offset, m_baseline), QString(c));
                return picture;
            });
        }
        x += *advance;
        cellLeft = cellRight;
    }
    // Put whatever from is: a shorter text leaves old glyphs here to be covered.
    const QRect right(cellLeft, 0, size.width() - cellLeft, height);
    put(keyOf(RightOfText, 0, right.left(), right), right, [&] { return m_background.copy(right); });
    m_drawn = shown;
}

void ServerGlyphs::flush()
{
    m_pictures->flush();
}
