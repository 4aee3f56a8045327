#include "app/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace app {

bool load_qt_translations(QTranslator &translator)
{
    return translator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

} // namespace app
