// The core module's life: creation, Prepare (the start-up sequence) and
// StopServer (the shut-down).
#include "gateway/core/QGX_SERVICE_Core.h"

#include <exception>
#include <utility>

#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "foundation/programs/FileResInfo.h"
#include "gateway/base/Kemu5Qel_DLL.h"
#include "gateway/base/ProgramFiles.h"
#include "gateway/commands/CommandProtocol.h"
#include "gateway/jobs/SubJobsThread.h"
#include "maindb/Customers.h"
#include "maindb/Schema.h"
#include "platform/ServiceHost.h"

namespace qgx::gateway {

std::atomic<TdmQGX_SERVICE_Core*> dmQGX_SERVICE_Core{nullptr};

namespace {

// "major.minor.release" of a version text "a.b.c.d"; "" when it has fewer parts.
std::string ThreePartVersion(const std::string& text) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' && ++dots == 3) return text.substr(0, i);
  }
  return {};
}

}  // namespace

TdmQGX_SERVICE_Core::TdmQGX_SERVICE_Core(std::unique_ptr<CoreSettings> settings, platform::Clock& clock)
    : clock_(clock), FConfigXI(settings ? std::move(settings) : OpenSystemSettings()), FBinding{clock} {
  httpServer = std::make_unique<platform::HttpServer>(
      [this](const platform::HttpRequest& req, platform::HttpResponse& res) { httpServerCommandGet(req, res); },
      platform::HttpServerOptions{.serverName = "Quoba Gateway System", .maxBodyBytes = kMaxRequestBodyBytes});
  try {
    DataModuleCreate();
  } catch (const std::exception& e) {
    // The service application's handler of a failed creation: the message
    // goes to the system event log and the module stays as far as it got.
    // The service's own log gets it too: the control panel reads from there
    // why a gateway it started does not listen.
    platform::WriteEventLogError(e.what());
    LogErr(e.what());
  }
}

TdmQGX_SERVICE_Core::~TdmQGX_SERVICE_Core() {
  try {
    StopServer();
  } catch (const std::exception& e) {
    LogException(e, "Stop QGX Service Fail.");
  }
  FConfigXI.reset();
  LogRec("QGX Core Module is released.");
}

void TdmQGX_SERVICE_Core::DataModuleCreate() {
  FQgxDBIntegrityCheckFail = false;
  FAddressDBIntegrityCheckFail = false;
  try {
    FSettings.FQgxCheckVersion = ThreePartVersion(GetFileVersionText());
  } catch (...) {
    // A program without a readable version block has no version to check
    // updates against; that is not worth a report.
    FSettings.FQgxCheckVersion.clear();
  }
  FSettings.FQgxFileVersion = GetFileVersionText(GetAppDir() + "QGX_SERVICE");
  Prepare();
  LogRec("QGX Core Module is allocated.");
}

void TdmQGX_SERVICE_Core::Prepare() {
  LoadSettings();
  RunMigrations();
  CreateBinding();
  if (FSettings.FqbQGX_Flag) CopyCompanionAccounts();
  OpenMainDbAndListCustomers();
  StartJobThread();
  StartHttpServer();
}

// The settings file, the one key a first start adds, and the fields read
// from section Admin.
void TdmQGX_SERVICE_Core::LoadSettings() {
  TServiceSettings& s = FSettings;
  LogRec("Prepare");
  FConfigXI->Load();

  LogRec("判斷是否增加 uploadobt  ");
  if (!FConfigXI->HasKey("Admin", "UploadOBT")) {
    LogRec("增加 uploadobt  = 300 ");
    FConfigXI->SetText("Admin", "UploadOBT", "300");
    FConfigXI->Save();
  }

  if (FConfigXI->AsBool("Admin", "IsSandBoxMode")) {
    s.FIsSandBoxMode = true;
    s.FWebServiceHost = FConfigXI->Text("Admin", "WebServiceHostSandBox");
    s.FQgxSqliteFileName = "qgx_sandbox.sqlite";
    LogRec("QGX 服務器啟動於「沙箱測試模式」.");
  } else {
    s.FIsSandBoxMode = false;
    s.FWebServiceHost = FConfigXI->Text("Admin", "WebServiceHost");
    s.FQgxSqliteFileName = "qgx.sqlite";
    LogRec("QGX 服務器啟動於「正式模式」.");
  }

  s.FInternetOnline = FConfigXI->AsBool("Admin", "InternetOnline");
  FOBTActive = FConfigXI->AsBool("Admin", "OBTActive");
  s.FScheduleIntervalMinutes = FConfigXI->AsInteger("Admin", "ScheduleIntervalMinutes");
  s.FWaybillRemainLow = FConfigXI->AsInteger("Admin", "WaybillRemainLow");
  s.FMaxCountWaybillAlloc = FConfigXI->AsInteger("Admin", "MaxCountWaybillAlloc");
  s.FMaxCountAddrParsing = FConfigXI->AsInteger("Admin", "MaxCountAddrParsing");
  s.FqbQGX_Flag = FConfigXI->AsBool("Admin", "qbQGX");
  s.FqbOBTmask_Flag = FConfigXI->AsBool("Admin", "OBTmask");
  s.FreView_Flag = FConfigXI->AsBool("Admin", "reView");
  s.FUploadOBT = FConfigXI->AsInteger("Admin", "UploadOBT");

  if (s.FWaybillRemainLow < s.FMaxCountWaybillAlloc) s.FWaybillRemainLow = s.FMaxCountWaybillAlloc;
}

void TdmQGX_SERVICE_Core::RunMigrations() {
  if (Check_WaybillID_DataType()) Alert_WaybillID_DataType();
  // A database made before the recall recorded what it returned gets the
  // column in place, its rows kept.
  const bool hasReturned = RunMigrationStep("Check_WaybillRange_Returned", [](platform::sqlite::Database& db) {
    const bool have = maindb::WaybillRangeHasReturnedColumn(db);
    LogRec(have ? "Check_WaybillRange_Returned have waybill_id_returned"
                : "Check_WaybillRange_Returned not have waybill_id_returned");
    return have;
  });
  if (!hasReturned)
    RunMigrationStep("Add_WaybillRange_Returned", [](platform::sqlite::Database& db) {
      maindb::AddWaybillRangeReturnedColumn(db);
      LogRec("Add_WaybillRange_Returned Added waybill_id_returned column");
      return true;
    });
  if (!Check_SystemConfig_Table()) Create_SystemConfig_Table();
  if (!FSettings.FreView_Flag || !Check_View()) ReBiuld_View();
}

// A failure leaves the service without a binding; the address commands then
// answer with an error.
void TdmQGX_SERVICE_Core::CreateBinding() {
  WithBinding([](TBindingState& state) {
    try {
      auto old = std::move(state.Kemu5Qel_DLL);  // the reference is emptied first
      old.reset();
      state.Kemu5Qel_DLL = MakeBinding(program_files::AddressDb(), state.clock);
    } catch (const std::exception& e) {
      LogException(e, "Create GenKemu5 module fail.");
    }
  });
}

// Neither failure stops the start: each later statement reports its own.
void TdmQGX_SERVICE_Core::OpenMainDbAndListCustomers() {
  platform::LockGuard lock(FQgxSqlite_Lock);
  try {
    QgxDb();
  } catch (const std::exception& e) {
    LogException(e, "Open database \"" + QgxDbPath() + "\" fail.");
  }
  try {
    maindb::VisitCustomerIdsByRow(QgxDb(), [](const std::string& id) { LogRec("CustomerID=[" + id + "]"); });
  } catch (const std::exception& e) {
    LogException(e, SqlFailText(maindb::kCustomerIdsByRowSql));
  }
}

// Offline, the jobs get no host, while the commands keep the configured one.
void TdmQGX_SERVICE_Core::StartJobThread() {
  const TServiceSettings& s = FSettings;
  TSubJobsThreadOptions options;
  options.core = [] { return dmQGX_SERVICE_Core.load(); };
  FSubJobsThread = std::make_unique<TSubJobsThread>(s.FInternetOnline ? s.FWebServiceHost : std::string(),
                                                    s.FScheduleIntervalMinutes, s.FqbQGX_Flag, std::move(options));
}

void TdmQGX_SERVICE_Core::StartHttpServer() {
  const std::int32_t port = FConfigXI->AsInteger("Admin", "QGXPort");
  try {
    httpServer->Start(port);
    LogRec("Http Server Start. (Port=" + std::to_string(port) + ")");
  } catch (const std::exception& e) {
    throw qgx::Exception("Open Listen Port " + std::to_string(port) + " Fail. " + e.what());
  }
}

void TdmQGX_SERVICE_Core::StopServer() {
  // The job thread is told first: the top-ups and recalls that commands run
  // in their own threads test its stop flag before every request to the
  // back end, and an allocation's wait for numbers ends on it, so the
  // requests in flight end within the exchange each has on the wire. Then
  // the gate closes and the requests in flight are waited for, so that no
  // request reopens what the steps below close; then the thread is joined.
  if (FSubJobsThread) FSubJobsThread->Terminate();
  {
    platform::UniqueLock lock(FRequestsMutex);
    FStopping = true;
    // The analysis does not follow the wait's own give-up and take-back.
    FRequestsDone.wait(lock, [this]() QGX_NO_THREAD_SAFETY_ANALYSIS { return FRequestsInFlight == 0; });
  }
  try {
    FSubJobsThread.reset();
    // A failure of either close is ignored, unlogged: the service stops
    // either way, and the stop's own log lines follow.
    {
      platform::LockGuard lock(FQgxSqlite_Lock);
      try {
        conQgxSqlite.Close();
      } catch (...) {
      }
    }
    // No request and no job is left to hand the library's thread a walk.
    FAddressTurns.Stop();
    WithBinding([](TBindingState& state) {
      try {
        auto old = std::move(state.Kemu5Qel_DLL);
        old.reset();
      } catch (...) {
      }
    });
    LogRec("Http Server Stop.");
    httpServer->Stop();
  } catch (const std::exception& e) {
    throw qgx::Exception(std::string("TdmQGX_SERVICE_Core.Release Fail. ") + e.what());
  }
}

std::string TdmQGX_SERVICE_Core::QgxDbPath() const { return program_files::MainDb(FSettings.FQgxSqliteFileName); }

bool TdmQGX_SERVICE_Core::MainDbIsOpen() {
  platform::LockGuard lock(FQgxSqlite_Lock);
  return conQgxSqlite.IsOpen();
}

void TdmQGX_SERVICE_Core::ReplaceJobThread(std::unique_ptr<TSubJobsThread> jobs) { FSubJobsThread = std::move(jobs); }

platform::sqlite::Database& TdmQGX_SERVICE_Core::QgxDb() {
  if (!conQgxSqlite.IsOpen()) {
    if (FStopping) throw qgx::Exception("The main database is closed: the service is stopping.");
    conQgxSqlite = platform::sqlite::Database::Open(QgxDbPath(), platform::sqlite::OpenMode::ReadWriteCreate);
  }
  return conQgxSqlite;
}

}  // namespace qgx::gateway
