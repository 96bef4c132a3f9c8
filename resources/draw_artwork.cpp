// Draws the program's icon (in every size the desktops look up in the hicolor
// theme, and a small one for its windows) and the about box picture.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Drawn on a 256-unit square. Strokes never get thinner than a pixel of the
// picture, so the outlines and hands still show at 16 px.
void drawIcon(QPainter &p)
{
    const QColor ink(32, 32, 32);
    const qreal pixel = 1.0 / p.worldTransform().m11();
    const auto stroke = [&](qreal width, Qt::PenCapStyle cap = Qt::SquareCap) {
        return QPen(ink, qMax(width, pixel), Qt::SolidLine, cap);
    };
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(stroke(10, Qt::RoundCap));
    p.drawLine(70, 200, 46, 232);
    p.drawLine(186, 200, 210, 232);

    p.setPen(stroke(8));
    p.setBrush(QColor(242, 197, 0));
    p.drawChord(QRectF(14, 14, 92, 92), 45 * 16, 180 * 16);
    p.drawChord(QRectF(150, 14, 92, 92), -45 * 16, 180 * 16);

    p.setPen(stroke(10));
    p.setBrush(QColor(216, 30, 30));
    p.drawEllipse(QPointF(128, 138), 96, 96);
    p.setPen(stroke(6));
    p.setBrush(QColor(255, 251, 230));
    p.drawEllipse(QPointF(128, 138), 74, 74);

    p.setPen(stroke(qMax<qreal>(12, 1.5 * pixel), Qt::RoundCap));
    p.drawLine(128, 138, 128, 86);
    p.setPen(stroke(qMax<qreal>(9, 1.5 * pixel), Qt::RoundCap));
    p.drawLine(128, 138, 168, 158);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(128, 138), 9, 9);
}

QImage iconOfSize(int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.scale(side / 256.0, side / 256.0);
    drawIcon(painter);
    return icon;
}

void drawAboutPicture(QPainter &p, const QSize &size)
{
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(20, 24, 64));
    sky.setColorAt(1, QColor(250, 170, 60));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 230, 120));
    // The centre lies 6 pixels below the edge, so only the top 16 of the radius of 22 show.
    p.drawEllipse(QPointF(size.width() * 0.5, size.height() + 6.0), 22, 22);
    p.setBrush(QColor(255, 255, 255));
    for (const QPointF star : {QPointF(12, 8), QPointF(30, 15), QPointF(71, 6), QPointF(88, 17)})
        p.drawEllipse(star, 1.2, 1.2);
    p.save();
    // Read from the last call back: the clock face's centre (128, 138) moves to the origin,
    // shrinks to 0.14 and lands 24 pixels from the top and right edges, at (76, 24) in a picture
    // 100 wide.
    p.translate(size.width() - 24, 24);
    p.scale(0.14, 0.14);
    p.translate(-128, -138);
    drawIcon(p);
    p.restore();
}

}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: draw_artwork ICON_THEME_DIR WINDOW_ICON.png ABOUT.bmp\n"
                             "  writes ICON_THEME_DIR/<size>x<size>/apps/quillbell.png\n");
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        if (!theme.mkpath(folder) || !iconOfSize(side).save(theme.filePath(folder + QStringLiteral("/quillbell.png"))))
            return 1;
    }
    // Every window decodes its icon when it is built, so the windows get a
    // picture a sixteenth the size of the menus' one.
    QImage about(100, 50, QImage::Format_RGB888);
    {
        QPainter painter(&about);
        drawAboutPicture(painter, about.size());
    }
    return iconOfSize(64).save(QString::fromLocal8Bit(argv[2])) && about.save(QString::fromLocal8Bit(argv[3]), "BMP")
            ? 0
            : 1;
}
