// TdmQGX_SETUP: the control panel's data module, one for the whole run. It
// holds the settings document, the database connections and every
// operation the forms and the command line call: the login password, the
// gateway service's registration and run state, the schema upgrade and the
// integrity checks of the databases.
//
// Pauses go through the clock it was given and service-manager access
// through its opener, so that tests run the waits in simulated time and
// against a supervisor of their own. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controlpanel/ServiceUtility.h"
#include "foundation/settings/XmlIni.h"
#include "platform/Clock.h"
#include "platform/ServiceManager.h"
#include "platform/Sqlite.h"

namespace qgx::controlpanel {

class TServiceLogMark;

inline constexpr const char* kServiceName = "svcQGX_SERVICE";
inline constexpr const char* kServiceDisplayName = "Quoba Gateway System Service";
inline constexpr const char* kDefaultPassword = "vxq";

// The Admin settings that the settings page edits.
struct TAdminSettings {
  bool InternetOnline = false;
  bool IsSandBoxMode = false;
  bool OBTActive = false;
  int QGXPort = 8800;
};

class TdmQGX_SETUP {
 public:
  using ServiceManagerOpener = std::function<std::unique_ptr<platform::ServiceManager>()>;

  // DataModuleCreate: loads the settings, creates and upgrades the main
  // database and checks the address database. A failure of these is logged
  // and kept in StartupFailure; the data module is usable all the same.
  explicit TdmQGX_SETUP(platform::Clock& clock = platform::SystemClock(), ServiceManagerOpener openServiceManager = {});
  // DataModuleDestroy: closes the connections.
  ~TdmQGX_SETUP();
  TdmQGX_SETUP(const TdmQGX_SETUP&) = delete;
  TdmQGX_SETUP& operator=(const TdmQGX_SETUP&) = delete;

  // Run during the service polls, so that a window stays alive.
  std::function<void()> ProcessMessages;
  // Run by a restore after each file it puts into Data/ (its name), so that
  // a test can stop it at a known step.
  std::function<void(const std::string&)> RestoreFileCopied;

  TXmlIni FConfigXI;
  std::string FSys_AddressDB_Version;
  std::string FSys_LastUpdateTime;
  platform::sqlite::Database conQgxSqlite;
  platform::sqlite::Database conAddressSqlite;
  platform::sqlite::Database conSqliteTest;

  platform::Clock& Clock() { return FClock; }
  // The messages of what failed while the data module was made, one a line;
  // empty when nothing did.
  const std::string& StartupFailure() const { return FStartupFailure; }
  // What the administrator is told about the start: whether a restore cut
  // short was finished or undone; empty when there was none.
  const std::string& StartupNotice() const { return FStartupNotice; }
  // <program folder>/Data/qgx_sandbox.sqlite in sandbox mode, else Data/qgx.sqlite.
  std::string MainDatabaseFile();
  static std::string ProductionDatabaseFile();
  static std::string SandboxDatabaseFile();
  static std::string AddressDatabaseFile();
  static std::string ServiceProgramFile();

  // ---- settings
  // LoadConfigFile. When the settings file cannot be read the document holds
  // the shipped defaults (empty when they cannot be read either) and the
  // failure passes on; a folder the settings' locks cannot be made in is
  // named as such.
  void LoadConfig();
  bool Admin_IsSandBoxMode();
  // Raises, with the reason, while the settings file could not be read:
  // every save would put the defaults over the file it could not read.
  void RequireConfigRead() const;

  // ---- login password
  // True when APassword matches Admin.Password (trimmed, any letter case);
  // a plain stored password that matches is stored hashed from then on.
  bool Admin_VerifyPassword(const std::string& APassword);
  // Raises "原密碼驗證失敗。" when AOldPassword does not match.
  void Admin_ChangePassword(const std::string& AOldPassword, const std::string& ANewPassword);
  bool Admin_IsDefaultPassword();
  // Why no password can log in (no settings read, no password stored);
  // empty when one is stored.
  std::string Admin_PasswordProblem();

  // ---- the gateway service
  void Sys_Start();
  void Sys_Stop();
  void Sys_Restart();
  bool Sys_Active();

  // ---- schema and checks
  void PrepareMainDatabase();
  void CheckAddressDatabase();
  void CheckDatabaseFile(const std::string& FileName, const std::string& Label);
  void Sys_Prepare();

  // ---- backup, restore, packages and offline updates (the service must
  // be stopped for the first three; backup and restore stop it)
  void Maintain_Backup(const std::string& FileName);
  void Maintain_Restore(const std::string& FileName);
  void Maintain_ImportSetPackage(const std::string& FileName);
  void OfflineUpdate_ImportED(const std::string& FileName);
  void OfflineUpdate_UpdateAddressDB(const std::string& FileName);
  // The version of the address database (also kept in FSys_AddressDB_Version).
  std::string Sys_AddressDB_Version();

  // ---- settings and contract customers
  // SaveConfigFile, PrepareMainDatabase, LoadConfigFile; refused while the
  // settings file could not be read (RequireConfigRead), as the password
  // change and the settings-package import are. The restore is not.
  void SaveConfig();
  bool Admin_InternetOnline();
  // The file version of QGX_SERVICE; the newest update_log time of the main
  // database; the number of contract customers.
  std::string Sys_QGX_Version();
  std::string Sys_LastUpdateTime();
  int Customer_Count();
  // Raises the panel's message when the back end refuses the customer.
  bool Customer_IsZQVCustomer(const std::string& CustomerID, const std::string& AuthCode);
  // Checks every customer against the back end (only while on line).
  void Sys_OnlinePrepare();
  // The settings page's save: a running service is stopped, the settings
  // are written and saved, the customers checked while on line and the
  // service started again. A failed check goes to onlineFailure and the
  // save goes on; any other failure passes on (a stopped service then stays
  // stopped) with the stored settings loaded again.
  void Admin_SaveConfig(const TAdminSettings& settings, const std::function<void(const std::string&)>& onlineFailure);

 private:
  void SendInternalCommand(const std::string& ACommand);
  // A restore cut short is finished or undone (TRestoreJournal), then what
  // it left goes: its temporary folder and a partial copy beside a file of
  // Data/. Only while no restore runs; returns the notice for the
  // administrator.
  std::string RecoverCutShortRestore();
  void RemoveRestoreLeftovers();
  // The customer file step of Maintain_ImportSetPackage.
  void ImportPackageCustomerFile(const std::string& file, std::vector<std::string>& failures);
  std::unique_ptr<TServiceUtility> OpenService();
  void PrepareDatabaseFile(const std::string& fileName);
  static bool StillRuns(TServiceUtility& service);
  void PollUntil(TServiceUtility& service, bool running);
  void RegisterAndStart(TServiceUtility& service, bool startNow);
  // Stops the service and waits until it no longer runs; raises when it
  // still does.
  void StopAndWait(TServiceUtility& service);
  // Starts the service and waits until it runs and its port answers; when it
  // runs without a listener it is stopped again and the reason the service
  // logged raised.
  void StartAndWaitForListener(TServiceUtility& service);
  void WaitForListener(const TServiceLogMark& mark);
  int ConfiguredPort();
  bool ServesNow();

  platform::Clock& FClock;
  ServiceManagerOpener FOpenServiceManager;
  std::string FStartupFailure;
  std::string FStartupNotice;
  // Whether FConfigXI came from the settings file (not the defaults alone),
  // and why not.
  bool FConfigRead = false;
  std::string FConfigFailure;
};

}  // namespace qgx::controlpanel
