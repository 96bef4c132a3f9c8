#pragma once

#include <QByteArray>
#include <QString>

// A file at a name anyone may have put something at, opened without ever
// waiting: a pipe with no writer or a device returns at once, and only a
// regular file is kept open. Checked on the descriptor that is read, not on
// the name, so whatever the name stands for by then is what gets read.
class BoundedFile
{
public:
    enum class Kind { Unopened, Unknown, Regular, Directory, Other };

    // With refuseLink, a symbolic link at the name is not followed.
    explicit BoundedFile(const QByteArray &localName, bool refuseLink = false);
    ~BoundedFile();
    BoundedFile(const BoundedFile &) = delete;
    BoundedFile &operator=(const BoundedFile &) = delete;

    bool isRegular() const { return m_kind == Kind::Regular; }
    Kind kind() const { return m_kind; }
    // Why the name could not be opened or looked at: errno, or 0.
    int systemError() const { return m_systemError; }
    // Empty for a regular file, else why it is not read.
    QString errorText() const;
    // -1 unless the file is regular.
    int descriptor() const { return m_descriptor; }

    // All of it, or an error text: a file larger than maximumSize is refused,
    // one still growing too.
    QString read(QByteArray &content, qint64 maximumSize) const;

private:
    int m_descriptor = -1;
    int m_systemError = 0;
    Kind m_kind = Kind::Unopened;
};
