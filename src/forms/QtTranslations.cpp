/*
 * Loads Qt's Russian catalogue and installs it in the application object, which must already
 * exist.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslations {

bool install()
{
    QCoreApplication *application = QCoreApplication::instance();
    const QString name = QStringLiteral("QtRussianTranslation");
    if (application->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return true;
    // Every text of the program is Russian whatever LC_MESSAGES says, so Qt's are too.
    auto *translator = new QTranslator(application);
    translator->setObjectName(name);
    // The search goes from the full locale name to shorter ones: qtbase_ru_RU, then qtbase_ru.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Left as a child, it would be found by its name and the next call would report success.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}
