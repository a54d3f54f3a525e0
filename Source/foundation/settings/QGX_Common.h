// QGX_Common: the system settings of the gateway service and the control
// panel, <program folder>/Data/QGX_Config.xi, merged at every load with the
// shipped defaults Data/QGX_Config_Default.xi. These routines are the only
// way the programs open the two files.
//
// Both files are "EC" settings containers under the settings password:
// the text of Data/QGX_Settings.key (blanks, line ends and other control
// bytes around it dropped) when that file is there and not empty, else the built-in
// "tor@wn". Every program of the folder reads it the same way. The build
// makes the defaults file under the built-in key, so the defaults are read
// under it when the site's own key does not open them. Each routine holds the
// document's lock for its whole run, so a document shared by several threads
// is never seen half-merged; the file itself is guarded across processes by
// the settings store's file mutex.
//
// Keys of section Admin (see also the defaults file):
//   UploadOBT (integer, "300" written by the service when missing),
//   IsSandBoxMode, InternetOnline, OBTActive, qbQGX, OBTmask, reView,
//   CustomerIDReadonly (bool), WebServiceHost, WebServiceHostSandBox (text:
//   host[:port]), ScheduleIntervalMinutes, WaybillRemainLow,
//   MaxCountWaybillAlloc, MaxCountAddrParsing, QGXPort (integer), Password
//   (the control panel's login), TestCustomerID, TestAuthCode (text).
// Section MySQL is carried from the defaults; sections named "DB_..." hold
// database schema texts that the defaults always override.
#pragma once

#include <string>
#include <vector>

#include "foundation/settings/XmlIni.h"

namespace qgx {

// The password of both settings files (see above).
std::string SettingsPassword();
// The password a settings key file keyFile gives (the built-in one when it
// is missing or empty): that of another installation's Data/ too.
std::string SettingsPasswordOf(const std::string& keyFile);
// <program folder>/Data/QGX_Settings.key: an installation's own settings key.
std::string SettingsKeyFileName();
// <program folder>/Data/QGX_Config.xi and Data/QGX_Config_Default.xi.
std::string ConfigFileName();
std::string ConfigDefaultFileName();

// Clears Config and fills it from the settings file (a missing file is no
// error), adds every default key the settings lack and overwrites the keys
// of "DB_" sections that differ from the defaults, and saves the file when
// that changed anything. A settings file that exists but cannot be read
// (wrong container or password, damaged) raises "設定檔案內容不正確." and is
// neither loaded nor overwritten; one in a folder this process may not enter
// raises, naming that folder. A defaults file that cannot be read counts as
// empty. The first call of a process logs the file name and the settings.
void LoadConfigFile(TXmlIni& Config);

// Clears Config and fills it with the shipped defaults alone, as if there
// were no settings file; the settings file is neither read nor written. For
// a program that must go on when LoadConfigFile failed.
void LoadConfigDefaults(TXmlIni& Config);

// Saves Config to the settings file and logs the settings. Failures are
// raised with the store's message.
void SaveConfigFile(TXmlIni& Config);

// One change of one key.
struct TConfigChange {
  std::string Section;
  std::string Key;
  std::string Value;
};

// For a long-running process that changes single keys: under the settings
// file's mutex, reloads Config (LoadConfigFile), applies the changes and
// saves it (SaveConfigFile), so that changes another process saved in the
// meantime are kept rather than overwritten by an old copy.
void UpdateConfigFile(TXmlIni& Config, const std::vector<TConfigChange>& Changes);

// The main database's schema as the shipped defaults hold it (section
// "DB_qgx.sqlite": its CreateTableSQL, then its CreateViewSQL), read from the
// defaults file defaultsFile (under the site's key, else the built-in one);
// "" when that file cannot be read or holds no schema. It is the one
// source of the schema: whatever creates a main database reads it here.
std::string MainDbSchemaSql(const std::string& defaultsFile);

// True for a key whose value the settings log must not show: a password, an
// authorisation code or a token, whatever the exact spelling of its name.
bool IsSecretConfigKey(const std::string& Section, const std::string& Key);

}  // namespace qgx
