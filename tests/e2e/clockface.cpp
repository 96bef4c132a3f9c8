// Draws texts the way a QLabel in the given font and colour shows them, as
// reference pictures for the end-to-end tests to find on the screen.
//   e2e_clockface FAMILY POINT_SIZE bold|normal COLOR OUT_DIR TEXT...
// writes OUT_DIR/0.ppm, 1.ppm, ... one per TEXT.

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: e2e_clockface FAMILY POINT_SIZE bold|normal COLOR OUT_DIR TEXT...\n");
        return 2;
    }
    QFont font(args[0], args[1].toInt());
    font.setBold(args[2] == QLatin1String("bold"));
    const QFontInfo resolved(font);
    if (resolved.family() != args[0]) {
        std::fprintf(stderr, "font %s is not installed (got %s)\n", qPrintable(args[0]),
                     qPrintable(resolved.family()));
        return 1;
    }
    QLabel label;
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(args[3]));
    label.setPalette(palette);

    const QDir out(args[4]);
    for (qsizetype i = 5; i < args.size(); ++i) {
        label.setText(args[i]);
        // Twice the text's height: the glyphs' ink may reach past the
        // font's line, and a reference must show it all.
        const QSize fit = label.sizeHint();
        label.resize(fit.width(), 2 * fit.height());
        const QString path = out.filePath(QString::number(i - 5) + QStringLiteral(".ppm"));
        if (!label.grab().toImage().convertToFormat(QImage::Format_RGB888).save(path, "PPM")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
