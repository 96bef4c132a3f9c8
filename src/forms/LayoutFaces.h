#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QFont;

// The window layouts name faces that many machines lack, each with a free
// stand-in. Qt finds the stand-in through a font substitution, but only
// after it has looked for the named face and, not finding it, sorted every
// installed font by likeness to it: once for each face, style and script,
// which costs more than building the windows. So where a named face is
// missing and its stand-in is installed, a widget given the named face gets
// the stand-in's family in its place before it measures any text. The
// substitutions stay for fonts that never reach a widget.
class LayoutFaces : public QObject
{
    Q_OBJECT

public:
    // Pairs of a face the layouts name and its stand-in.
    using StandIns = QList<std::pair<QString, QString>>;

    explicit LayoutFaces(const StandIns &standIns, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The font with the stand-in's family where the face it names is
    // missing here: the font it is drawn in either way.
    QFont withStandIn(const QFont &font) const;

    QHash<QString, QString> m_replaced;
};
