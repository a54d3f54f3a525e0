// QtTranslations: Qt's own texts (the buttons of message boxes, the file
// dialogs) in Traditional Chinese, as the rest of the programs' texts are.
// The two window programs call it once, right after making their
// application object. The translations come from the system's Qt (Debian's
// qt6-translations-l10n, which scripts/install-deps.sh installs).
//
// Main thread only.
#pragma once

class QCoreApplication;

namespace qgx::platform {

// Installs Qt's zh_TW translations into app (the translator belongs to
// app). False when they are not found; Qt's texts stay English then.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace qgx::platform
