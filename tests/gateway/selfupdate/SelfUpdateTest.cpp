/*
 * Tests the self-update job (CheckAndDownloadQgx) against a fake back end, a manual clock and
 * temporary program, temporary and source folders. The fixture builds a SelfUpdateContext on each
 * Run from its own fields, so a test changes settings, events, link values or the clock between
 * runs and reads the effects back from those fields. It checks the job's outcome kind and message,
 * the back end's request log, what stays in the temporary folder, and the record the updater
 * writes next to itself in the program folder. A last test covers ReadQgxRelease on its own.
 */
#include "gateway/update/SelfUpdate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "UpdatePackages.h"
#include "foundation/crypto/Ed25519.h"
#include "foundation/programs/QGX_ProgPkg.h"
#include "platform/Event.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/FakeBackEnd.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx::gateway {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Kind = SelfUpdateOutcome::Kind;

// Path the fake back end serves the package under; the offered release's url points at it on the
// back end's host.
constexpr char kPackagePath[] = "/packages/qgx.zip";

// Reads the whole file in binary mode through its stream buffer, so bytes are compared exactly,
// with no line-ending handling.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// name=value lines of the stand-in updater's record.
std::map<std::string, std::string> ReadRecord(const fs::path& file) {
  // Splits at the first '=' so a value may itself hold '='; lines without '=' are skipped and a
  // repeated name keeps its last value.
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadBytes(file));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Builds a back-end reply in which major and tiny are JSON strings but minor is a bare number, so
// each run also reads both forms; minor must therefore be given as digits.
std::string ReleaseJson(const std::string& major, const std::string& minor, const std::string& tiny,
                        const std::string& url) {
  return R"({"release": {"major_version": ")" + major + R"(", "minor_version": )" + minor + R"(, "tiny_version": ")" +
         tiny + R"(", "url": ")" + url + R"("}})";
}

// The manual clock, with a stop request arriving during the first pause.
class StopDuringPause final : public platform::Clock {
 public:
  // Holds references only; the wrapped clock and event must outlive this object, as the locals in
  // StopDuringPause's test do.
  StopDuringPause(test::ManualClock& clock, platform::TEvent& stop) : clock_(clock), stop_(stop) {}
  std::uint32_t TickCount() override { return clock_.TickCount(); }
  double Now() override { return clock_.Now(); }

 protected:
  // Sets the stop event before handing the pause to the manual clock, so the first pause of a run
  // already sees the stop requested.
  bool SleepOrStop(std::chrono::milliseconds duration, platform::TEvent* stop) override {
    stop_.SetEvent();
    return clock_.SleepFor(duration, stop);
  }

 private:
  test::ManualClock& clock_;
  platform::TEvent& stop_;
};

// A program folder with an old updater, a temporary folder, a back end that
// offers release 1.9.7 with a package, and the job's context on a manual
// clock; the running program is 1.9.6 with file version 2.3.40.4.
class SelfUpdateJobTest : public ::testing::Test {
 protected:
  // The event is set last because the job is gated while it is unset; each test starts from a run
  // that may proceed.
  SelfUpdateJobTest() {
    std::ofstream(programDir_ / kUpdaterProgram) << "old updater";
    test::LayOutPackageFolder(source_.path().string());
    settings_.WebServiceHost = backEnd_.Host();
    settings_.QgxCheckVersion = "1.9.6";
    settings_.RunningFileVersion = "2.3.40.4";
    // Folder paths are given with a trailing '/', in the same form as the outcome's folder.
    settings_.ProgramDir = programDir_.path().string() + "/";
    settings_.TempDir = tempDir_.path().string() + "/";
    settings_.PublicKey = test::TestPublicKey();
    OfferRelease("1", "9", "7");
    event_.SetEvent();
  }

  // Replaces the release reply, so only the latest offer is served.
  void OfferRelease(const std::string& major, const std::string& minor, const std::string& tiny) {
    backEnd_.SetJson("/qgxes.json", ReleaseJson(major, minor, tiny, "http://" + backEnd_.Host() + kPackagePath));
  }
  void OfferPackage(std::string bytes) { backEnd_.SetReply(kPackagePath, {200, std::move(bytes), "application/zip"}); }
  void OfferEntries(const std::vector<platform::ZipWriteEntry>& entries) { OfferPackage(test::ZipBytes(entries)); }

  // A new context each call: settings are read through the lambda at run time, so changes to
  // settings_ between runs take effect, and customer checks are counted in customerChecks_.
  SelfUpdateOutcome Run() {
    SelfUpdateContext context{*jobClock_,
                              event_,
                              terminated_,
                              lastExec_,
                              linkId_,
                              linkCode_,
                              [this] { ++customerChecks_; },
                              [this] { return settings_; }};
    return CheckAndDownloadQgx(context);
  }

  // Lists only the top level of the temporary folder, by file name.
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tempDir_.path())) names.push_back(entry.path().filename());
    return names;
  }
  // Written by the updater that the job starts, next to its program file; tests wait for it
  // because the updater runs on its own.
  fs::path RecordFile() const { return programDir_.path() / "updater-record.txt"; }

  // The run was refused with message and left nothing behind.
  void ExpectRefused(const SelfUpdateOutcome& outcome, const std::string& message) {
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_THAT(outcome.message, HasSubstr(message));
    EXPECT_THAT(TempEntries(), ::testing::IsEmpty());
    EXPECT_FALSE(fs::exists(RecordFile()));
    EXPECT_EQ(ReadBytes(programDir_.path() / kUpdaterProgram), "old updater");
    EXPECT_FALSE(event_.IsSet());
  }

  test::TempDir programDir_{"qgx_program"};
  test::TempDir tempDir_{"qgx_tmp"};
  test::TempDir source_{"qgx_source"};
  test::FakeBackEnd backEnd_;
  test::ManualClock clock_;
  platform::TEvent event_;
  platform::TEvent terminated_;
  // Pointer so a test can put a wrapping clock such as StopDuringPause in front of the manual one.
  platform::Clock* jobClock_ = &clock_;
  std::uint32_t lastExec_ = 0;
  std::string linkId_ = "C0001";
  std::string linkCode_ = "AUTH01";
  int customerChecks_ = 0;
  SelfUpdateSettings settings_;
};

// The full path: release 1.9.7 is newer than the running 1.9.6, the package is fetched, checked
// and unpacked, the updater is replaced and started.
TEST_F(SelfUpdateJobTest, NewerReleaseIsCheckedAndHandedToTheUpdaterInItsOwnSession) {
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  const SelfUpdateOutcome outcome = Run();
  ASSERT_EQ(outcome.kind, Kind::Started) << outcome.message;

  // The updater was replaced by the package's and started with the folder.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(RecordFile()); }));
  // One argument, the unpacked folder, and the updater leads its own session and process group.
  const auto record = ReadRecord(RecordFile());
  EXPECT_EQ(record.at("arguments"), "1");
  EXPECT_EQ(record.at("folder"), outcome.folder);
  EXPECT_EQ(record.at("session"), "own");
  EXPECT_EQ(record.at("group"), "own");
  EXPECT_EQ(ReadBytes(programDir_.path() / kUpdaterProgram), ReadBytes(QGX_STANDIN_UPDATER));

  // The checked files stay for the updater, in a folder of ours alone; the
  // package file is gone.
  EXPECT_EQ(outcome.folder.back(), '/');
  // The folder sits two levels under the temporary folder, as tempDir/QGX_1.9.7_<suffix>/<child>/.
  EXPECT_EQ(fs::path(outcome.folder).parent_path().parent_path(), tempDir_.path());
  EXPECT_THAT(fs::path(outcome.folder).parent_path().filename().string(), ::testing::StartsWith("QGX_1.9.7_"));
  // Permission bits masked to all must equal owner_all, so group and others get nothing.
  EXPECT_EQ(fs::status(outcome.folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(fs::path(outcome.folder) / "Data/padding.bin"), ReadBytes(source_ / "Data/padding.bin"));
  // The single remaining entry is that folder, so the downloaded package file was removed.
  EXPECT_THAT(TempEntries(), ::testing::ElementsAre(fs::path(outcome.folder).parent_path().filename()));

  // A started run stamps the clock's current tick into lastExec_, which the thirty-second gate
  // then uses.
  EXPECT_EQ(lastExec_, clock_.TickCount());
  EXPECT_FALSE(event_.IsSet());
  EXPECT_EQ(customerChecks_, 0);
  const auto asked = backEnd_.RequestsTo("/qgxes.json");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_THAT(asked[0].query, HasSubstr("login=C0001"));
}

// Versions are compared part by part: running 1.10.0 has minor 10 above the offered 9, so it
// counts as newer even though the string "1.10.0" sorts before "1.9.7".
TEST_F(SelfUpdateJobTest, ReleasesNotNewerThanTheRunningProgramDoNothing) {
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  // Running 1.9.7 or 1.10.0 against the offered 1.9.7.
  for (const char* running : {"1.9.7", "1.10.0"}) {
    SCOPED_TRACE(running);
    settings_.QgxCheckVersion = running;
    // A quiet run clears the event, so it is set again before each run.
    event_.SetEvent();
    EXPECT_EQ(Run().kind, Kind::Quiet);
    EXPECT_FALSE(event_.IsSet());
  }
  EXPECT_TRUE(backEnd_.RequestsTo(kPackagePath).empty());
  EXPECT_THAT(TempEntries(), ::testing::IsEmpty());
  EXPECT_EQ(lastExec_, 0u);
}

// The offered 1.9.6 equals the running version, so the run is quiet; the point is which file was
// asked for.
TEST_F(SelfUpdateJobTest, QbQgxModeAsksForItsOwnRelease) {
  settings_.qbQGX_Flag = true;
  backEnd_.SetJson("/qbqgxes.json", ReleaseJson("1", "9", "6", "http://x/y"));
  EXPECT_EQ(Run().kind, Kind::Quiet);
  EXPECT_EQ(backEnd_.RequestsTo("/qbqgxes.json").size(), 1u);
  EXPECT_TRUE(backEnd_.RequestsTo("/qgxes.json").empty());
}

// One byte under kMinUpdatePackageSize is refused, and lastExec_ stays 0, so a too-small package
// does not start the gate.
TEST_F(SelfUpdateJobTest, PackageOneByteUnderTheMinimumIsRefusedBeforeAnythingIsWritten) {
  OfferPackage(std::string(static_cast<std::size_t>(kMinUpdatePackageSize) - 1, 'x'));
  ExpectRefused(Run(), "更新封裝檔案太小.");
  EXPECT_EQ(lastExec_, 0u);
}

// Each fault of a package is refused with its message; nothing of the
// package stays behind and no updater runs.
TEST_F(SelfUpdateJobTest, FaultyPackagesAreRefusedAndRemoved) {
  // A second key pair, so signatures can be made that do not match the configured public key.
  const std::string other = Ed25519GeneratePrivateKeyPem();
  struct Case {
    const char* fault;
    std::function<void(std::vector<platform::ZipWriteEntry>&)> edit;
    std::string message;
  };
  // Each case edits a fresh copy of the correct entries, so exactly one fault is present per run.
  const std::vector<Case> cases = {
      {"a changed file", [](auto& e) { test::EntryNamed(e, "Data/padding.bin").data[100] ^= 1; },
       "開啟封裝檔失敗，原因：封裝檔內容不正確，Data/padding.bin MD5 驗證失敗."},
      {"an unlisted file",
       [](auto& e) {
         // Mode 0100644 marks a regular file; the entry is valid apart from being absent from the
         // MD5 list.
         e.push_back({"extra.txt", "not listed", 0100644});
       },
       "開啟封裝檔失敗，原因：封裝檔內容不正確，extra.txt 不在 FilesMD5.txt 之中."},
      {"an upper-case digest",
       [](auto& e) {
         // 12 is the length of "QGX_SERVICE=", so the next 32 characters are that file's MD5
         // digest.
         std::string& list = test::EntryNamed(e, kFilesMD5List).data;
         const auto at = list.find("QGX_SERVICE=") + 12;
         for (std::size_t i = at; i < at + 32; ++i) list[i] = platform::AsciiUpper(list[i]);
         // The list is signed again after the edit, so the signature holds and only the upper-case
         // digest is refused.
         test::SignList(e);
       },
       "開啟封裝檔失敗，原因：封裝檔內容不正確，QGX_SERVICE MD5 驗證失敗."},
      {"no signature", [](auto& e) { e.erase(e.begin() + 1); }, "FilesMD5.sig 不存在."},
      {"a signature by another key", [&](auto& e) { test::SignList(e, other); },
       "開啟封裝檔失敗，原因：封裝檔簽章不正確，FilesMD5.txt 簽章驗證失敗."},
      {"a list changed after signing",
       [](auto& e) { test::EntryNamed(e, kFilesMD5List).data += "extra.txt=00000000000000000000000000000000\n"; },
       "開啟封裝檔失敗，原因：封裝檔簽章不正確，FilesMD5.txt 簽章驗證失敗."},
      {"an entry with ../",
       [](auto& e) {
         e.push_back({"Data/../../escape.txt", "out", 0100644});
       },
       "開啟封裝檔失敗，原因：Archive entry \"Data/../../escape.txt\" leaves the extraction folder."},
      {"a link",
       [](auto& e) {
         // Mode 0120777 marks a symbolic link, which is refused whatever its target.
         e.push_back({"Data/link", "/etc/passwd", 0120777});
       },
       "開啟封裝檔失敗，原因：Archive entry \"Data/link\" is a link."},
      {"no updater", [](auto& e) { std::erase_if(e, [](auto& x) { return x.name == kUpdaterProgram; }); },
       "QGX_Updater 不存在."},
      {"no SHA-256 list", [](auto& e) { std::erase_if(e, [](auto& x) { return x.name == kFilesSHA256List; }); },
       "FilesSHA256.txt 不存在."},
      {"a SHA-256 list signed by another key",
       [&](auto& e) {
         // The SHA-256 list keeps its content but gets a signature made with the other key.
         test::EntryNamed(e, kFilesSHA256Signature).data =
             MakeFilesMD5SignatureText(other, test::EntryNamed(e, kFilesSHA256List).data);
       },
       "開啟封裝檔失敗，原因：封裝檔簽章不正確，FilesSHA256.txt 簽章驗證失敗."},
      {"a file whose SHA-256 differs while its MD5 holds",
       [](auto& e) {
         // 17 is the length of "Data/padding.bin=", so position at is the first digit of that
         // file's SHA-256 value.
         std::string& list = test::EntryNamed(e, kFilesSHA256List).data;
         const auto at = list.find("Data/padding.bin=") + 17;
         // Any character other than '0' becomes '0' and '0' becomes '1', so the digest always
         // changes.
         list[at] = list[at] == '0' ? '1' : '0';
         // Signed again, so the MD5 and signature checks pass and only the SHA-256 check fails.
         test::SignList(e);
       },
       "開啟封裝檔失敗，原因：封裝檔內容不正確，Data/padding.bin SHA-256 驗證失敗."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    auto entries = test::PackageEntries(source_.path().string());
    c.edit(entries);
    OfferEntries(entries);
    event_.SetEvent();
    // Reset for each case, so a stamp left by an earlier case's download cannot gate the next run.
    lastExec_ = 0;
    ExpectRefused(Run(), c.message);
    EXPECT_FALSE(fs::exists(tempDir_.path().parent_path() / "escape.txt"));
  }
}

// Names planted in the temporary folder in advance (a folder where the
// package would go, a link) neither block the release nor receive it.
TEST_F(SelfUpdateJobTest, NamesPlantedInTheTemporaryFolderDoNotBlockTheRelease) {
  // A folder and a dangling link planted under names the job might pick; the run must pick another
  // name and leave both untouched.
  fs::create_directories(tempDir_.path() / "QGX_1.9.7.new" / "kept");
  fs::create_symlink(tempDir_.path() / "elsewhere", tempDir_.path() / "QGX_1.9.7");
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  const SelfUpdateOutcome outcome = Run();
  ASSERT_EQ(outcome.kind, Kind::Started) << outcome.message;
  EXPECT_TRUE(fs::exists(tempDir_.path() / "QGX_1.9.7.new" / "kept"));
  // The link's target was never created, so nothing was written through the link.
  EXPECT_FALSE(fs::exists(tempDir_.path() / "elsewhere"));
  EXPECT_THAT(TempEntries(), ::testing::UnorderedElementsAre("QGX_1.9.7.new", "QGX_1.9.7",
                                                             fs::path(outcome.folder).parent_path().filename()));
}

TEST_F(SelfUpdateJobTest, ServiceProgramNotNewerThanTheRunningOneIsRefused) {
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  // A packaged service whose file version equals the running one is not newer and is refused after
  // the package is checked.
  settings_.RunningFileVersion = test::kPackagedServiceVersion;
  ExpectRefused(Run(), "封裝檔內容檔案版本比現行版本舊，暫停更新。");

  // The second package lacks the service program entirely.
  fs::remove(source_ / kServiceProgram);
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  event_.SetEvent();
  // A download stamps lastExec_ and the gate holds for thirty seconds, so advancing 30 s keeps the
  // second run from being gated.
  clock_.Advance(30s);
  ExpectRefused(Run(), "封裝檔內容錯誤，沒有 QGX_SERVICE");
}

TEST_F(SelfUpdateJobTest, SecondRunWithinThirtySecondsOfADownloadDoesNothing) {
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  ASSERT_EQ(Run().kind, Kind::Started);
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(RecordFile()); }));

  event_.SetEvent();
  // 29999 ms after the stamp the run is still gated and the release is not requested again.
  clock_.Advance(29999ms);
  EXPECT_EQ(Run().kind, Kind::Gated);
  // A gated run leaves the event set, so the request is kept for a later run.
  EXPECT_TRUE(event_.IsSet());  // left for a run the gate lets through
  EXPECT_EQ(backEnd_.RequestsTo("/qgxes.json").size(), 1u);

  // At exactly 30000 ms the gate opens; with the running version now 1.9.7 the run asks once more
  // and ends quietly.
  clock_.Advance(1ms);
  settings_.QgxCheckVersion = "1.9.7";
  EXPECT_EQ(Run().kind, Kind::Quiet);
  EXPECT_EQ(backEnd_.RequestsTo("/qgxes.json").size(), 2u);
}

// With the event unset the job does nothing, not even a release request.
TEST_F(SelfUpdateJobTest, UnsetEventGatesTheJob) {
  event_.ResetEvent();
  EXPECT_EQ(Run().kind, Kind::Gated);
  EXPECT_TRUE(backEnd_.Requests().empty());
}

// Every package request gets 500, so the download ends only at its time limit.
TEST_F(SelfUpdateJobTest, DownloadThatAlwaysFailsEndsAfterTenMinutesOfRetries) {
  backEnd_.SetReply(kPackagePath, {500, "down", "text/plain"});
  const std::uint32_t start = clock_.TickCount();
  ExpectRefused(Run(), "超過時限未下載完成.");

  // A try every 5 s until more than 10 minutes have passed.
  const auto sleeps = clock_.Sleeps();
  EXPECT_THAT(sleeps, ::testing::Each(5000ms));
  // One try at the start, then one after each 5 s pause: after 120 pauses 600 s have passed, which
  // is not more than 10 minutes, so a 121st pause is taken, giving 605 s and 122 requests.
  EXPECT_EQ(sleeps.size(), 121u);
  EXPECT_EQ(backEnd_.RequestsTo(kPackagePath).size(), 122u);
  EXPECT_EQ(clock_.TickCount() - start, 605000u);
  EXPECT_EQ(lastExec_, 0u);
}

TEST_F(SelfUpdateJobTest, DownloadRecoversWithinItsLimit) {
  backEnd_.QueueReply(kPackagePath, {503, "busy", "text/plain"});
  backEnd_.QueueReply(kPackagePath, {500, "down", "text/plain"});
  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  EXPECT_EQ(Run().kind, Kind::Started);
  // The two queued failures cost one 5 s pause each before the third request gets the package.
  EXPECT_EQ(clock_.Sleeps(), (std::vector<std::chrono::milliseconds>{5000ms, 5000ms}));
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(RecordFile()); }));
}

TEST_F(SelfUpdateJobTest, StopRequestEndsTheRun) {
  // Seen right after the release check: the run ends quietly.
  terminated_.SetEvent();
  EXPECT_EQ(Run().kind, Kind::Quiet);
  EXPECT_TRUE(backEnd_.RequestsTo(kPackagePath).empty());

  // Seen during the download's pause: the download ends with what it has.
  terminated_.ResetEvent();
  event_.SetEvent();
  // The stop arrives during the first pause after the single failed request, so the download ends
  // empty and the empty package is refused as too small.
  StopDuringPause stopping(clock_, terminated_);
  jobClock_ = &stopping;
  backEnd_.SetReply(kPackagePath, {500, "down", "text/plain"});
  ExpectRefused(Run(), "更新封裝檔案太小.");
  EXPECT_EQ(backEnd_.RequestsTo(kPackagePath).size(), 1u);
}

TEST_F(SelfUpdateJobTest, RunningUpdatersAreEndedBeforeTheCopy) {
  fs::copy_file(QGX_STANDIN_UPDATER, programDir_ / kUpdaterProgram, fs::copy_options::overwrite_existing);
  platform::SpawnOptions options;
  options.program = programDir_ / kUpdaterProgram;
  options.arguments = {options.program, "--wait"};
  platform::ChildProcess running = platform::ChildProcess::Spawn(options);
  // A process of another name is spared.
  fs::copy_file(QGX_STANDIN_UPDATER, programDir_ / "QGX_Updater_old");
  options.program = programDir_ / "QGX_Updater_old";
  options.arguments = {options.program, "--wait"};
  platform::ChildProcess other = platform::ChildProcess::Spawn(options);

  OfferPackage(test::BuildPackageBytes(source_.path().string()));
  ASSERT_EQ(Run().kind, Kind::Started);
  // The run must have ended the process of the updater's name within 10 s, while the one under
  // another name is still running.
  EXPECT_TRUE(running.WaitFor(10s));
  EXPECT_TRUE(other.Running());
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(RecordFile()); }));
}

TEST_F(SelfUpdateJobTest, LinkCustomerAndKeyAreNeeded) {
  // No host: quiet, nothing asked.
  settings_.WebServiceHost.clear();
  EXPECT_EQ(Run().kind, Kind::Quiet);
  EXPECT_TRUE(backEnd_.Requests().empty());
  settings_.WebServiceHost = backEnd_.Host();

  // The customer check cannot fill the link.
  linkCode_.clear();
  event_.SetEvent();
  auto outcome = Run();
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.message, "沒有完整的 customer_id 與 auth_code. (customer_id=C0001)");
  EXPECT_EQ(customerChecks_, 1);
  linkCode_ = "AUTH01";

  // Without a usable key no package is fetched.
  for (const char* key : {"", "bm90IGEga2V5"}) {
    settings_.PublicKey = key;
    event_.SetEvent();
    outcome = Run();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(outcome.message, "沒有可用的更新封裝檔簽章公鑰 (Admin.UpdatePublicKey).");
  }
  EXPECT_TRUE(backEnd_.RequestsTo(kPackagePath).empty());
}

TEST(ReadQgxRelease, ReadsTheFirstReleaseWithDecimalParts) {
  struct Case {
    std::string reply;
    std::optional<std::string> version;
  };
  // Parts may be numbers or decimal strings; spaces inside are dropped (" 1 " gives 1, "1 0" gives
  // 10), the first release wins, and anything non-decimal, negative, fractional, empty, missing,
  // with an empty url, or not an object is rejected.
  const std::vector<Case> cases = {
      {R"({"release":{"major_version":1,"minor_version":"9","tiny_version":7,"url":"http://h/p"}})", "1.9.7"},
      {R"({ "release" : { "major_version" : " 1 ", "minor_version" : "1 0", "tiny_version" : 0, "url" : "http://h/p" } })",
       "1.10.0"},
      {R"({"other":1,"release":{"major_version":2,"minor_version":0,"tiny_version":1,"url":"u"},)"
       R"("release":{"major_version":9,"minor_version":9,"tiny_version":9,"url":"u"}})",
       "2.0.1"},
      {R"({"release":{"major_version":"1","minor_version":"9","tiny_version":"7/../x","url":"u"}})", std::nullopt},
      {R"({"release":{"major_version":-1,"minor_version":9,"tiny_version":7,"url":"u"}})", std::nullopt},
      {R"({"release":{"major_version":1.5,"minor_version":9,"tiny_version":7,"url":"u"}})", std::nullopt},
      {R"({"release":{"major_version":"","minor_version":9,"tiny_version":7,"url":"u"}})", std::nullopt},
      {R"({"release":{"major_version":1,"minor_version":9,"tiny_version":7,"url":""}})", std::nullopt},
      {R"({"release":{"major_version":1,"minor_version":9,"url":"u"}})", std::nullopt},
      {R"({"release":"1.9.7"})", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto release = ReadQgxRelease(c.reply);
    ASSERT_EQ(release.has_value(), c.version.has_value());
    if (release) {
      EXPECT_EQ(release->Version, *c.version);
    }
  }
  EXPECT_EQ(
      ReadQgxRelease(R"({"release":{"major_version":1,"minor_version":9,"tiny_version":7,"url":"http://h/p"}})")->Url,
      "http://h/p");
}

}  // namespace
}  // namespace qgx::gateway
