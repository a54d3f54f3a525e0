/*
 * Tests how a TXmlIni document, its sections and its keys move between media: files, strings,
 * Base64 strings, shared memory, the registry and INI files. Each test runs in a fixture that
 * points the program folder, lock folder and registry root at a fresh temporary directory through
 * environment variables, so relative file names resolve there. The tests check round trips, and
 * what failed loads and saves leave behind. They also check file modes and links, the bounded wait
 * on a file's named mutex, and the Update calls, which merge into what is stored and write only on
 * change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "foundation/base/Exception.h"
#include "foundation/settings/XmlIni.h"
#include "foundation/settings/XmlIniMutex.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SharedMemory.h"
#include "platform/Text.h"
#include "support/FileText.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace qgx {
namespace {

namespace fs = std::filesystem;

using qgx::test::ReadFile;

// A program folder, lock folder and registry of the test's own.
class XmlIniMediaTest : public ::testing::Test {
 protected:
  // Gives the absolute path the library is expected to produce for a bare relative name, since the
  // program folder is the temporary directory.
  std::string Path(const std::string& name) const { return dir_ / name; }
  // The running program's file name without its extension; the default settings file name is built
  // from it.
  static std::string BaseName() { return fs::path(platform::ProgramFileName()).stem().string(); }

  // Declared first so it is built before the ScopedEnv members that read its path, and destroyed
  // after they restore the environment.
  test::TempDir dir_{"qgx_media"};
  test::ScopedEnv app_{"QGX_APP_DIR", dir_.path().string()};
  test::ScopedEnv locks_{"QGX_LOCK_DIR", (dir_.path() / "locks").string()};
  test::ScopedEnv registry_{"QGX_REGISTRY_ROOT", (dir_.path() / "registry").string()};
};

TEST_F(XmlIniMediaTest, FileNamesResolveAgainstTheProgramFolder) {
  TXmlIni doc;
  // An empty name takes the program's base name plus the given extension, placed in the program
  // folder.
  EXPECT_EQ(doc.ResolveFileName("", ".xi"), Path(BaseName() + ".xi"));
  EXPECT_EQ(doc.ResolveFileName("", ".ini"), Path(BaseName() + ".ini"));
  // A bare name is trimmed and placed in the program folder, while a name with a folder part (next
  // line) is kept as given.
  EXPECT_EQ(doc.ResolveFileName(" x.xi ", ".xi"), Path("x.xi"));
  EXPECT_EQ(doc.ResolveFileName("Data/x.xi", ".xi"), "Data/x.xi");  // used as given
  // The identifier is trimmed and upper-cased.
  doc.SetGlobalID(" cfg ");
  EXPECT_EQ(doc.GlobalID(), "CFG");
  EXPECT_EQ(doc.ResolveFileName("", ".xi"), Path("CFG"));  // no extension added
  // The mutex name is the prefix followed by the path with each "/" turned into "_", so
  // "/work/Data/QGX_Config.xi" becomes "_work_Data_QGX_Config.xi" after "XMLINI_MUTEX_LOCK_".
  EXPECT_EQ(TXmlIni::FileMutexName("/work/Data/QGX_Config.xi"), "XMLINI_MUTEX_LOCK__work_Data_QGX_Config.xi");
}

TEST_F(XmlIniMediaTest, FilesLoadSaveAndReportMissingOrDamagedFiles) {
  TXmlIni doc;
  doc.SetPassword("pw");
  doc.SetEncryptMode(xiemAES);
  doc["Admin"]["QGXPort"].SetAsInteger(8800);
  // A save through a path records that path as the document's file name.
  ASSERT_TRUE(doc.SaveToFile(Path("a.xi")));
  EXPECT_EQ(doc.FileName(), Path("a.xi"));
  // Encrypted files start with the two bytes "EC", which the tests take as the sign that
  // encryption was applied.
  EXPECT_EQ(ReadFile(Path("a.xi")).substr(0, 2), "EC");

  TXmlIni back;
  back.SetPassword("pw");
  ASSERT_TRUE(back.LoadFromFile(Path("a.xi")));
  EXPECT_EQ(back["Admin"]["QGXPort"].AsInteger(), 8800);
  // The loader takes the encryption mode from the file, so back learns AES without being told.
  EXPECT_EQ(back.EncryptMode(), xiemAES);

  back.SetFileName("");
  // A missing file gives false and keeps the content; the relative name is still resolved, as the
  // error text below shows.
  EXPECT_FALSE(back.LoadFromFile("missing.xi"));
  EXPECT_EQ(back["Admin"]["QGXPort"].AsInteger(), 8800);  // untouched
  back.SetRaiseException(true);
  try {
    back.LoadFromFile("missing.xi");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "File \"" + Path("missing.xi") + "\" not exists.");
  }

  // The marker is present but the rest cannot be decrypted.
  std::ofstream(Path("bad.xi"), std::ios::binary) << "EC garbage";
  back.SetRaiseException(false);
  EXPECT_FALSE(back.LoadFromFile(Path("bad.xi")));
  // Unlike a missing file, a damaged one clears the content and still becomes the document's file
  // name.
  EXPECT_EQ(back.Count(), 0);  // a file that cannot be read leaves the document empty
  EXPECT_EQ(back.FileName(), Path("bad.xi"));

  TXmlIni by_name(Path("a.xi"));  // no password: the load fails quietly
  EXPECT_EQ(by_name.Count(), 0);
  // The constructor records the name even though its load failed.
  EXPECT_EQ(by_name.FileName(), Path("a.xi"));
}

TEST_F(XmlIniMediaTest, ASaveThatCannotBeBuiltLeavesTheOldFileWhole) {
  TXmlIni doc;
  doc["A"]["k"].SetText("old");
  ASSERT_TRUE(doc.SaveToFile(Path("keep.xi")));
  const std::string before = ReadFile(Path("keep.xi"));
  doc["A"]["k"].SetText("new");
  doc.SetEncryptMode(xiemRSA);  // without a public key
  doc.SetRaiseException(true);
  // Building the encrypted content fails before the file is touched; with RaiseException on, the
  // failure is thrown instead of returned as false.
  EXPECT_THROW(doc.SaveToFile(Path("keep.xi")), Exception);
  EXPECT_EQ(ReadFile(Path("keep.xi")), before);
  // The folder holds the file only: no temporary file is left behind.
  int files = 0;
  // Only regular files count, so the lock and registry folders of the fixture, if present, do not.
  for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// Returns the permission bits; a failed stat gives 01, a mode no test expects, so a missing file
// fails the comparison.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01;
}

// A settings document holds the back end's keys: its file is the owner's
// alone whatever the umask, and a file once left open to all is closed at
// its next save.
TEST_F(XmlIniMediaTest, ASettingsFileIsTheOwnersAloneWhateverTheUmask) {
  TXmlIni doc;
  doc["Admin"]["Key"].SetText("secret");
  // With a zero umask an ordinary file creation would be open to all; the old mask is restored
  // before any ASSERT can return early and leave it at zero for later tests.
  const mode_t previous = ::umask(0);
  const bool saved = doc.SaveToFile(Path("new.xi"));
  std::ofstream(Path("open.xi")) << "old";
  ::chmod(Path("open.xi").c_str(), 0666);
  const bool resaved = doc.SaveToFile(Path("open.xi"));
  ::umask(previous);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(resaved);
  // Owner read and write only.
  EXPECT_EQ(ModeOf(Path("new.xi")), 0600u);
  EXPECT_EQ(ModeOf(Path("open.xi")), 0600u);
}

// A link in place of a settings file is not read through (it could name a
// file of another user's choosing), and a save replaces the link itself.
TEST_F(XmlIniMediaTest, ALinkInPlaceOfASettingsFileIsNotFollowed) {
  TXmlIni doc;
  doc["Admin"]["Key"].SetText("theirs");
  ASSERT_TRUE(doc.SaveToFile(Path("theirs.xi")));
  fs::create_symlink(Path("theirs.xi"), Path("link.xi"));
  TXmlIni back;
  // The link is refused as a whole, so nothing of the target is loaded.
  EXPECT_FALSE(back.LoadFromFile(Path("link.xi")));
  EXPECT_EQ(back.Count(), 0);
  back["Admin"]["Key"].SetText("ours");
  ASSERT_TRUE(back.SaveToFile(Path("link.xi")));
  // The save puts a regular file where the link was, and the next check shows the target was not
  // written through.
  EXPECT_FALSE(fs::is_symlink(Path("link.xi")));
  TXmlIni theirs;
  ASSERT_TRUE(theirs.LoadFromFile(Path("theirs.xi")));
  EXPECT_EQ(theirs["Admin"]["Key"].Text(), "theirs");
}

TEST_F(XmlIniMediaTest, AHeldFileMutexMakesLoadsAndSavesFailAfterTheBoundedWait) {
  TXmlIni doc;
  doc["A"]["k"].SetText("v");
  ASSERT_TRUE(doc.SaveToFile(Path("held.xi")));
  // The timeout is process-wide; it is set back at the end so later tests see the usual wait.
  SetXmlIniMutexTimeout(std::chrono::milliseconds(100));
  std::atomic<bool> holding{false};
  std::promise<void> letGo;
  // The holder takes the same named mutex the library derives for the file and keeps it until the
  // promise is fulfilled.
  std::thread holder([&, lettingGo = letGo.get_future()] {
    TMutex m(TXmlIni::FileMutexName(Path("held.xi")));
    ASSERT_TRUE(m.Get(1000));
    holding = true;
    lettingGo.wait();
    m.Release();
  });
  // Without this wait the load could run before the mutex is taken and succeed.
  EXPECT_TRUE(test::WaitUntil([&] { return holding.load(); }));
  TXmlIni other;
  other.SetRaiseException(true);
  const auto start = std::chrono::steady_clock::now();
  try {
    other.LoadFromFile(Path("held.xi"));
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Timed out waiting for"), std::string::npos);
  }
  // The same held mutex blocks a save; doc does not raise, so it reports false.
  EXPECT_FALSE(doc.SaveToFile(Path("held.xi")));
  // The holder never lets go: both calls end by the 100 ms set above, far
  // below the 20 s the usual 10 s each would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  // The holder is released and joined before the timeout is restored.
  letGo.set_value();
  holder.join();
  SetXmlIniMutexTimeout(std::chrono::seconds(10));
  // With the mutex free the same load now succeeds.
  EXPECT_TRUE(other.LoadFromFile(Path("held.xi")));
}

TEST_F(XmlIniMediaTest, UpdateToFileMergesAndWritesOnlyWhenSomethingChanged) {
  TXmlIni stored;
  stored.SetPassword("pw");
  // E1 output differs on every save, so equal bytes later prove the file was not rewritten.
  stored.SetEncryptMode(xiemAES_E1);
  stored["A"]["keep"].SetText("1");
  stored["A"]["change"].SetText("old");
  ASSERT_TRUE(stored.SaveToFile(Path("u.xi")));

  TXmlIni update;
  update.SetPassword("pw");
  update.SetEncryptMode(xiemAES_E1);
  update["A"]["change"].SetText("new");
  update["B"]["added"].SetText("2");
  // The stored file is loaded, the update is merged in, and the result written back: "keep"
  // survives, "change" is replaced and section B is added.
  ASSERT_TRUE(update.UpdateToFile(Path("u.xi")));
  TXmlIni merged;
  merged.SetPassword("pw");
  ASSERT_TRUE(merged.LoadFromFile(Path("u.xi")));
  EXPECT_EQ(merged["A"]["keep"].Text(), "1");
  EXPECT_EQ(merged["A"]["change"].Text(), "new");
  EXPECT_EQ(merged["B"]["added"].Text(), "2");
  EXPECT_EQ(merged.EncryptMode(), xiemAES_E1);  // still encrypted

  const std::string bytes = ReadFile(Path("u.xi"));
  ASSERT_TRUE(update.UpdateToFile(Path("u.xi")));
  EXPECT_EQ(ReadFile(Path("u.xi")), bytes);  // nothing new: not rewritten (E1 bytes differ on every save)

  TXmlIni wrong;
  wrong.SetPassword("other");
  wrong["C"]["c"].SetText("3");
  // The password cannot read the file, so the merge is refused rather than writing the update over
  // it.
  EXPECT_FALSE(wrong.UpdateToFile(Path("u.xi")));  // cannot read it: never overwrites it
  EXPECT_EQ(ReadFile(Path("u.xi")), bytes);
}

TEST_F(XmlIniMediaTest, FileNameFollowsTheIdentifierAndLoadsTheFile) {
  TXmlIni source;
  source["S"]["k"].SetText("v");
  ASSERT_TRUE(source.SaveToFile(Path("named.xi")));
  TXmlIni doc;
  // Setting the file name loads the file and, with no identifier set by hand, takes the
  // upper-cased name without its folder as the identifier.
  doc.SetFileName(Path("named.xi"));
  EXPECT_EQ(doc.GlobalID(), "NAMED.XI");
  EXPECT_EQ(doc["S"]["k"].Text(), "v");
  doc.SetGlobalID("MINE");
  doc.SetFileName(Path("other.xi"));
  EXPECT_EQ(doc.GlobalID(), "MINE");  // set by hand: kept
}

TEST_F(XmlIniMediaTest, StringsAndBase64Strings) {
  TXmlIni doc;
  doc["Admin"]["Name"].SetText("臺北");
  const std::string text = doc.SaveToString();
  ASSERT_GE(text.size(), 2u);
  // "<" followed by a zero byte means little-endian UTF-16.
  EXPECT_EQ(text.substr(0, 2), std::string("<\0", 2));  // UTF-16 without byte-order mark
  EXPECT_EQ(doc.XmlEncoding(), xetUTF_16);

  TXmlIni back;
  ASSERT_TRUE(back.LoadFromString(text));
  EXPECT_EQ(back["Admin"]["Name"].Text(), "臺北");
  // Whitespace and line breaks before the XML are skipped, and 8-bit XML text is read as well.
  ASSERT_TRUE(back.LoadFromString("\r\n <xmlini><section name=\"S\"><key name=\"k\">v</key></section></xmlini>"));
  EXPECT_EQ(back["S"]["k"].Text(), "v");
  // Whitespace alone loads as an empty document and counts as success.
  ASSERT_TRUE(back.LoadFromString("   "));
  EXPECT_EQ(back.Count(), 0);

  // A compressed document is saved as Base64 text, which LoadFromString recognises.
  doc.SetCompressed(true);
  const std::string base64 = doc.SaveToString();
  EXPECT_EQ(base64.substr(0, 3), "Wkw");  // "ZL" in Base64
  ASSERT_TRUE(back.LoadFromString(base64));
  EXPECT_EQ(back["Admin"]["Name"].Text(), "臺北");
  ASSERT_TRUE(back.LoadFromBase64String(text));  // raw XML is recognised there too
  EXPECT_EQ(back["Admin"]["Name"].Text(), "臺北");

  // The password is trimmed.
  doc.SetPassword(" pw ");
  EXPECT_EQ(doc.Password(), "pw");
  // The Base64 string medium returns the saved text; the second argument is left empty for string
  // media.
  const std::string media = doc.SaveToMedia(ximtBase64String, "");
  TXmlIni from_media;
  from_media.SetPassword("pw");
  from_media.LoadFromMedia(ximtBase64String, media);
  EXPECT_EQ(from_media["Admin"]["Name"].Text(), "臺北");
}

// What a string medium gives back loads back identical, whatever the
// document's container kind and whatever its characters.
TEST_F(XmlIniMediaTest, StringMediaLoadBackWhatTheySaved) {
  // Each case pairs an encryption mode with compression to cover the container kinds.
  struct Case {
    const char* name;
    TXmlIniEncryptMode mode;
    bool compressed;
  };
  const Case cases[] = {
      {"plain", xiemPlain, false},
      {"compressed", xiemPlain, true},
      {"AES, not compressed", xiemAES, false},
      {"E1, compressed", xiemAES_E1, true},
  };
  for (const Case& c : cases) {
    // Every case goes through both string media.
    for (const TXmlIniMediaType medium : {ximtString, ximtBase64String}) {
      SCOPED_TRACE(std::string(c.name) + (medium == ximtString ? ", string" : ", Base64"));
      TXmlIni doc;
      doc.SetPassword("pw");
      doc.SetEncryptMode(c.mode);
      doc.SetCompressed(c.compressed);
      doc["Admin"]["Name"].SetText("中文");
      doc["Admin"]["Accent"].SetText("é");
      // The raw save is loaded back with LoadFromString, the medium's text with LoadFromMedia.
      const std::string bytes = doc.SaveToString();
      const std::string text = doc.SaveToMedia(medium, "");
      for (const bool through_media : {false, true}) {
        TXmlIni back;
        back.SetPassword("pw");
        // A failed load throws and fails the test, rather than leaving empty values to compare.
        back.SetRaiseException(true);
        if (through_media) {
          back.LoadFromMedia(medium, text);
        } else {
          back.LoadFromString(bytes);
        }
        EXPECT_EQ(back["Admin"]["Name"].Text(), "中文");
        EXPECT_EQ(back["Admin"]["Accent"].Text(), "é");
      }
    }
  }
}

// A missing file also keeps the encryption mode, so the next save is still encrypted.
TEST_F(XmlIniMediaTest, AFailedLoadOfAMissingFileLeavesTheDocumentAsItWas) {
  TXmlIni doc;
  doc.SetPassword("pw");
  doc.SetEncryptMode(xiemAES);
  doc["A"]["k"].SetText("v");
  EXPECT_FALSE(doc.LoadFromFile(Path("missing.xi")));
  EXPECT_EQ(doc.EncryptMode(), xiemAES);
  EXPECT_EQ(doc["A"]["k"].Text(), "v");
  ASSERT_TRUE(doc.SaveToFile(Path("saved.xi")));
  EXPECT_EQ(ReadFile(Path("saved.xi")).substr(0, 2), "EC");  // still encrypted
}

TEST_F(XmlIniMediaTest, SharedMemoryIsSharedBetweenProcessesByIdentifier) {
  // The process id keeps the block name apart from other runs of the test.
  const std::string id = "cfg_" + std::to_string(getpid());
  TXmlIni doc;
  doc.SetPassword("pw");
  doc["Admin"]["QGXPort"].SetText("8800");
  ASSERT_TRUE(doc.SaveToShareMem(id));

  // The child loads through the upper-cased identifier, showing the block name ignores case.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TXmlIni other;
    other.SetPassword("pw");
    const std::string upper = platform::UpperCase(id);
    const bool ok = other.LoadFromShareMem(upper) && other["Admin"]["QGXPort"].Text() == "8800";
    other["Admin"]["FromChild"].SetText("yes");
    // _exit skips the test framework's exit handling in the child; the status is 0 only if load,
    // value check and update all succeeded.
    _exit(ok && other.UpdateToShareMem(upper) ? 0 : 1);
  }
  int status = 0;
  // The parent reads the block only after the child has written its update.
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  TXmlIni back;
  back.SetPassword("pw");
  ASSERT_TRUE(back.LoadFromShareMem(id));
  EXPECT_EQ(back["Admin"]["QGXPort"].Text(), "8800");
  EXPECT_EQ(back["Admin"]["FromChild"].Text(), "yes");
  // A block saved with a password comes back in E1 mode, though the document never chose one.
  EXPECT_EQ(back.EncryptMode(), xiemAES_E1);

  // A length in the block that overstates the data is refused.
  const std::string bad = "BAD_" + std::to_string(getpid());
  // A raw block is made under the library's name prefix and bad, with its first byte set to 0xFF.
  platform::SharedMemory::OpenForWrite("XMLINI_SHARED_MEM_" + bad, 8).data()[0] = 0xFF;
  EXPECT_FALSE(back.LoadFromShareMem(bad));
  platform::SharedMemory::Remove("XMLINI_SHARED_MEM_" + bad);
  const std::string upper = platform::UpperCase(id);
  // The block is removed under the upper-cased name, the form it is stored under.
  platform::SharedMemory::Remove("XMLINI_SHARED_MEM_" + upper);
  EXPECT_TRUE(back.LoadFromShareMem(id));  // no block: an empty document
  EXPECT_EQ(back.Count(), 0);
}

TEST_F(XmlIniMediaTest, RegistryKeepsSectionsAsSubKeysUnderTheRootThePathNames) {
  TXmlIni doc;
  doc["A"]["text"].SetText("臺北");
  doc["A"]["number"].SetAsInteger(5);
  // Bytes are kept as binary (checked below).
  doc["B"]["bytes"].SetAsStream(std::string("\x00\xff", 2));
  // The section with the empty name keeps its values on the base key itself.
  doc[""]["top"].SetText("base");
  // A subkey the document lacks, made before the save.
  platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "Software\\X\\Old", true);

  // The path names its own root, so the root argument is not used; the doubled backslash is
  // accepted.
  doc.SaveToRegistry("HKEY_CURRENT_USER\\\\Software\\X", HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, "Software\\X", false));
  auto base = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "Software\\X", false);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->SubKeyNames(), (std::vector<std::string>{"A", "B"}));  // "Old" was deleted
  EXPECT_EQ(base->ReadValue("top")->data, "base");
  auto b = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "Software\\X\\B", false);
  EXPECT_EQ(b->ReadValue("bytes")->type, static_cast<std::uint32_t>(platform::RegistryType::Binary));

  TXmlIni back;
  back.LoadFromRegistry("Software\\X", HKEY_CURRENT_USER);
  // Equals looks one way only, so both directions are checked.
  EXPECT_TRUE(back.Equals(doc));
  EXPECT_TRUE(doc.Equals(back));
  EXPECT_EQ(back["B"]["bytes"].AsStream(), std::string("\x00\xff", 2));

  // With the old data types, a number stored as a DWORD stays one.
  auto a = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "Software\\X\\A", false);
  // Stores 5 as a four-byte little-endian DWORD.
  a->WriteValue("number", {static_cast<std::uint32_t>(platform::RegistryType::DWord), std::string("\x05\0\0\0", 4)});
  doc["A"]["number"].SetAsInteger(7);
  // With the last argument true, a value already stored as a DWORD is written as one: 7 becomes
  // "\x07\0\0\0".
  doc["A"].SaveToRegistry("Software\\X", HKEY_CURRENT_USER, "", true);
  EXPECT_EQ(a->ReadValue("number")->data, std::string("\x07\0\0\0", 4));
  back.LoadFromRegistry("Software\\X", HKEY_CURRENT_USER);
  EXPECT_EQ(back["A"]["number"].AsInteger(), 7);

  // A missing key loads as an empty document.
  back.LoadFromRegistry("Software\\Missing", HKEY_CURRENT_USER);
  EXPECT_EQ(back.Count(), 0);
}

TEST_F(XmlIniMediaTest, UpdatesToTheRegistryKeepTheSubKeysTheDocumentLacks) {
  platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "Software\\Y\\Old", true);
  TXmlIni doc;
  doc["A"]["k"].SetText("1");
  // Unlike a save, an update leaves the subkey "Old" in place.
  doc.UpdateToRegistry("Software\\Y", HKEY_CURRENT_USER);
  auto base = platform::RegistryKey::Open(platform::RegistryRoot::CurrentUser, "Software\\Y", false);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->SubKeyNames(), (std::vector<std::string>{"A", "Old"}));

  // The registry medium is the local machine's; the string media give what a save gives.
  doc["A"]["k"].SetText("2");
  // The registry medium returns an empty string and writes under the local machine root.
  EXPECT_EQ(doc.UpdateToMedia(ximtRegistry, "Software\\Y"), "");
  auto a = platform::RegistryKey::Open(platform::RegistryRoot::LocalMachine, "Software\\Y\\A", false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ReadValue("k")->data, "2");
  // For a string medium, an update returns the same text a save returns.
  EXPECT_EQ(doc.UpdateToMedia(ximtString, ""), doc.SaveToMedia(ximtString, ""));
}

TEST_F(XmlIniMediaTest, AutoSaveSavesWhenSwitchedOnAndWhenTheDocumentGoes) {
  const std::string name = Path("auto.xi");
  {
    TXmlIni doc;
    doc.SetFileName(name);
    doc["A"]["k"].SetText("1");
    // Switching auto-save on saves at once, as the fresh document read from the file shows.
    doc.SetAutoSave(true);
    EXPECT_TRUE(doc.AutoSave());
    EXPECT_EQ(TXmlIni(name)["A"]["k"].Text(), "1");
    doc["A"]["k"].SetText("2");
  }
  // The document's destruction saved "2".
  EXPECT_EQ(TXmlIni(name)["A"]["k"].Text(), "2");
}

TEST_F(XmlIniMediaTest, IniFilesEscapeLineBreaksOnly) {
  TXmlIni doc;
  // Without a line break, "&" is written as it is.
  doc["S"]["plain"].SetText("x&y");
  doc["S"]["broken"].SetText("a\nb&c");
  doc["S"]["cr"].SetText("1\r\n2");
  ASSERT_TRUE(doc.SaveToIni("t.ini"));
  const platform::IniFile ini(Path("t.ini"));
  EXPECT_EQ(ini.ReadString("S", "plain", ""), "x&y");
  // A value with a line break has its breaks and its "&" escaped as character references, so it
  // decodes back unchanged.
  EXPECT_EQ(ini.ReadString("S", "broken", ""), "a&#xA;b&amp;c");
  EXPECT_EQ(ini.ReadString("S", "cr", ""), "1&#xD;&#xA;2");

  TXmlIni back;
  // The relative name resolves to the program folder, the same file IniFile read.
  ASSERT_TRUE(back.LoadFromIni("t.ini"));
  EXPECT_TRUE(back.Equals(doc));
  EXPECT_TRUE(doc.Equals(back));

  // On loading, "&amp;" and upper-case "&#XA;" are decoded, and a key with an empty value is not
  // added.
  std::ofstream(Path("hand.ini")) << "[H]\nv=x&amp;y\nw=p&#XA;q\nempty=\n";
  ASSERT_TRUE(back.LoadFromIni("hand.ini"));
  EXPECT_EQ(back["H"]["v"].Text(), "x&y");
  EXPECT_EQ(back["H"]["w"].Text(), "p\nq");
  EXPECT_FALSE(back["H"].Exists("empty"));

  TXmlIni more;
  more["S"]["added"].SetText("1");
  // The update keeps the file's three keys and adds one, giving four.
  ASSERT_TRUE(more.UpdateToIni("t.ini"));
  ASSERT_TRUE(back.LoadFromIni("t.ini"));
  EXPECT_EQ(back["S"].Count(), 4);  // kept what the file had
  // A save replaces the file, leaving only the one key.
  ASSERT_TRUE(more.SaveToIni("t.ini"));
  ASSERT_TRUE(back.LoadFromIni("t.ini"));
  EXPECT_EQ(back["S"].Count(), 1);

  back.SetRaiseException(true);
  // A missing INI file throws when RaiseException is on.
  EXPECT_THROW(back.LoadFromIni("none.ini"), Exception);
}

// A reader that looks at the file while it is saved sees the old file or
// the new one whole, never a file cut between two keys (as a crash would
// leave it).
TEST_F(XmlIniMediaTest, AnIniSaveReplacesTheFileWhole) {
  // Enough keys that a file written in place could be read half done.
  constexpr int kKeys = 300;
  TXmlIni doc;
  for (int i = 0; i < kKeys; ++i) doc["S"]["k" + std::to_string(i)].SetText("v" + std::to_string(i));
  ASSERT_TRUE(doc.SaveToIni("whole.ini"));
  std::atomic<bool> saving{true};
  std::atomic<int> partial{0};
  // The reader rereads the section until the saves end; any count other than kKeys counts as a cut
  // file.
  std::thread reader([&] {
    const platform::IniFile ini(Path("whole.ini"));
    while (saving) {
      const auto values = ini.ReadSectionValues("S");
      if (values.size() != static_cast<std::size_t>(kKeys)) ++partial;
    }
  });
  for (int round = 0; round < 5; ++round) ASSERT_TRUE(doc.SaveToIni("whole.ini"));
  saving = false;
  reader.join();
  EXPECT_EQ(partial.load(), 0);
}

TEST_F(XmlIniMediaTest, SectionMediaHoldOneSection) {
  TXmlIni doc;
  doc["A"]["k"].SetText("1");
  doc["B"]["k"].SetText("2");
  // A section's save writes a document holding that section only.
  ASSERT_TRUE(doc["A"].SaveToFile(Path("one.xi")));
  TXmlIni back;
  ASSERT_TRUE(back.LoadFromFile(Path("one.xi")));
  EXPECT_EQ(back.Count(), 1);
  EXPECT_EQ(back["A"]["k"].Text(), "1");

  TXmlIniSection loose("Loose");
  // The section takes the loaded section's name.
  ASSERT_TRUE(loose.LoadFromFile(Path("one.xi")));  // no name given: the first section
  EXPECT_EQ(loose.Name(), "A");
  EXPECT_EQ(loose["k"].Text(), "1");

  doc["B"]["k"].SetText("changed");
  // The section's update merges into the file, so A is kept and B added.
  ASSERT_TRUE(doc["B"].UpdateToFile(Path("one.xi")));
  ASSERT_TRUE(back.LoadFromFile(Path("one.xi")));
  EXPECT_EQ(back.Count(), 2);
  EXPECT_EQ(back["B"]["k"].Text(), "changed");

  // The text stores the section under the given name instead of its own.
  const std::string text = doc["B"].SaveToString("Renamed");
  TXmlIniSection from_text;
  ASSERT_TRUE(from_text.LoadFromString(text));
  EXPECT_EQ(from_text.Name(), "Renamed");
  // Loading takes the loaded section's name, under the rename rules.
  EXPECT_THROW(doc["A"].LoadFromString(doc["B"].SaveToString()), Exception);  // "B" is taken
}

TEST_F(XmlIniMediaTest, SectionsThroughIniFilesAndBase64Strings) {
  TXmlIni doc;
  doc["A"]["k"].SetText("1");
  doc["B"]["k"].SetText("2");
  // The INI file holds section B only.
  ASSERT_TRUE(doc["B"].SaveToIni(Path("one.ini")));
  platform::IniFile ini(Path("one.ini"));
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"B"});
  EXPECT_EQ(ini.ReadString("B", "k", ""), "2");
  TXmlIniSection loose("Loose");
  ASSERT_TRUE(loose.LoadFromIni(Path("one.ini")));  // no name given: the first section
  EXPECT_EQ(loose.Name(), "B");
  EXPECT_EQ(loose["k"].Text(), "2");

  TXmlIniSection from_base64;
  // The text carries the name given at save, and the loading section takes it.
  ASSERT_TRUE(from_base64.LoadFromBase64String(doc["A"].SaveToBase64String("Renamed")));
  EXPECT_EQ(from_base64.Name(), "Renamed");
  EXPECT_EQ(from_base64["k"].Text(), "1");
}

TEST_F(XmlIniMediaTest, KeyValuesFromAndToFiles) {
  TXmlIniKey key("k", "臺北");
  // The relative name resolves to the program folder.
  key.ValueSaveToFile("value.txt");
  EXPECT_EQ(ReadFile(Path("value.txt")), "\xbb\x4f\xa5\x5f");  // the system code page
  TXmlIniKey back("b");
  // false reads the bytes as text in the system code page; true keeps them as binary.
  back.ValueLoadFromFile("value.txt", false);
  EXPECT_EQ(back.Text(), "臺北");
  back.ValueLoadFromFile("value.txt", true);
  EXPECT_EQ(back.DataType(), xidtBinary);
  EXPECT_EQ(back.AsStream(), "\xbb\x4f\xa5\x5f");
  // A missing file clears the value when not raising.
  back.ValueLoadFromFile("missing.txt", false);
  EXPECT_EQ(back.Text(), "");
  back.SetRaiseException(true);
  EXPECT_THROW(back.ValueLoadFromFile("missing.txt", false), Exception);
  // A blank file name throws.
  EXPECT_THROW(back.ValueSaveToFile(" "), Exception);
}

}  // namespace
}  // namespace qgx
