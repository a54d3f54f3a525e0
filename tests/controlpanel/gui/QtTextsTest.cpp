// Qt's own texts in Traditional Chinese, and the save dialog's default
// extension.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "controlpanel/forms/QtPanelDialogs.h"
#include "platform/qt/QtTranslations.h"

namespace qgx::controlpanel::test {
namespace {

TEST(QtTextsTest, QtsOwnButtonsSpeakTraditionalChinese) {
  // The install returns false when Qt's translation files cannot be found. The two lookups check
  // Qt's own contexts, not the panel's.
  ASSERT_TRUE(platform::InstallQtTranslations(*QCoreApplication::instance()))
      << "Qt's translations are missing (scripts/install-deps.sh installs them)";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "取消");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open").toStdString(), "開啟");
}

TEST(QtTextsTest, SavedNamesGetTheFiltersExtension) {
  const std::string filter = "QGX備份檔案(*.qgx_backup)|*.qgx_backup";
  struct Case {
    const char* typed;
    const char* saved;
  };
  // The filter's extension is appended unless the name already ends with it, compared without
  // regard to case (".QGX_Backup" is kept as typed). A different extension such as ".bak" still
  // gets the suffix, and an empty name stays empty.
  for (const Case& c : {Case{"/tmp/site", "/tmp/site.qgx_backup"}, Case{"/tmp/site.bak", "/tmp/site.bak.qgx_backup"},
                        Case{"/tmp/site.qgx_backup", "/tmp/site.qgx_backup"},
                        Case{"/tmp/site.QGX_Backup", "/tmp/site.QGX_Backup"}, Case{"", ""}})
    EXPECT_EQ(WithDefaultSuffix(c.typed, filter), c.saved) << c.typed;
  // A wildcard filter such as *.* adds no extension.
  EXPECT_EQ(WithDefaultSuffix("/tmp/x", "any(*.*)|*.*"), "/tmp/x");
}

}  // namespace
}  // namespace qgx::controlpanel::test
