#pragma once

#include <QMessageBox>
#include <QPointer>

// A failure's message box that, as it is shown and its size is final,
// moves out of the way of a widget it must not cover.
class FailureBox : public QMessageBox
{
    Q_OBJECT

public:
    FailureBox(const QString &title, const QString &text, QWidget *uncovered, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QWidget> m_uncovered;
};
