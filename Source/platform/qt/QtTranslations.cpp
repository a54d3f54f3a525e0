/*
 * Loads Qt's qtbase_zh_TW catalogue from Qt's translations folder and installs it into the
 * application.
 */
#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace qgx::platform {

bool InstallQtTranslations(QCoreApplication& app) {
  auto translator = std::make_unique<QTranslator>();
  // On either failure return, the unique_ptr still owns the translator and deletes it.
  if (!translator->load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  if (!QCoreApplication::installTranslator(translator.get())) return false;
  translator.release()->setParent(&app);  // the application owns it from here on
  return true;
}

}  // namespace qgx::platform
