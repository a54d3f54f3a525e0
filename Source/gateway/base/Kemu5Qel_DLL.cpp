// The binding to libMapulo.so: dlopen from the program folder, the entries
// bound by name with their declared types, and one wrapper per entry.
#include "gateway/base/Kemu5Qel_DLL.h"

#include <dlfcn.h>

#include <array>
#include <exception>
#include <utility>

#include "addressparser/exports/Mapulo.h"
#include "foundation/base/DateTime.h"
#include "foundation/base/Exception.h"
#include "foundation/base/FileExt.h"
#include "foundation/log/LogFunc.h"
#include "gateway/base/ProgramFiles.h"
#include "platform/CodePage.h"

namespace qgx::gateway {

namespace cp = qgx::platform;

namespace {

// The library's contract: an ANSI output needs at most 1,024 bytes; a wide
// code field at most 32 units with its terminator (one spare unit kept).
constexpr std::size_t kAnsiOutputBytes = 1024;
constexpr std::size_t kWideCodeUnits = 33;

// Deleter for the dlopen handle, so the library is unloaded whenever its Library is destroyed,
// including when a Bind or the prepare step throws during construction.
struct CloseLibrary {
  void operator()(void* handle) const {
    if (handle != nullptr) ::dlclose(handle);
  }
};
using LibraryHandle = std::unique_ptr<void, CloseLibrary>;

// A library-owned ANSI result, copied at once as UTF-8.
std::string FromAnsi(const char* text) { return text == nullptr ? std::string() : cp::AnsiToUtf8(text); }

}  // namespace

// Converts at construction, so the ANSI form is ready before the caller takes the lock.
TAnsiText::TAnsiText(std::string text) : Text(std::move(text)), Ansi(cp::Utf8ToAnsi(Text)) {}

TWideText::TWideText(std::string text) : Text(std::move(text)), Wide(cp::Utf8ToUtf16(Text)) {}

// The date part is clock.Now() formatted yyyyMMdd, so the name follows the clock's day and a test
// clock gives a fixed name.
std::string ParseLogFileName(platform::Clock& clock) {
  return "Address" + FormatDateTime("yyyyMMdd", clock.Now()) + ".txt";
}

struct TKemu5Qel_DLL::Library {
  // RTLD_NOW resolves the library's own symbols at load, so a missing dependency fails here
  // instead of at a first call; RTLD_LOCAL keeps its symbols out of the global namespace.
  explicit Library(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) {
      const char* reason = ::dlerror();
      throw qgx::Exception("Load library \"" + path + "\" fail. " + (reason ? reason : ""));
    }
  }

  // F is taken from the field's type, so each looked-up address is cast to the signature Mapulo.h
  // declares for that entry.
  template <class F>
  void Bind(F& entry, const char* name) {
    void* address = ::dlsym(handle.get(), name);
    if (address == nullptr) throw qgx::Exception(std::string("The address-parser library has no entry ") + name + ".");
    entry = reinterpret_cast<F>(address);
  }

  LibraryHandle handle;
  decltype(&::Kemu5GetLibVerW) Kemu5GetLibVerW = nullptr;
  decltype(&::Kemu5PrepareW) Kemu5PrepareW = nullptr;
  decltype(&::Kemu5GetAddressDBVerW) Kemu5GetAddressDBVerW = nullptr;
  decltype(&::Kemu5CloseW) Kemu5CloseW = nullptr;
  decltype(&::ParseAddressRetPostCode) ParseAddressRetPostCode = nullptr;
  decltype(&::ParseAddressRetPostCodeUTF8) ParseAddressRetPostCodeUTF8 = nullptr;
  decltype(&::Kemu5GetBasePostCodeW) Kemu5GetBasePostCodeW = nullptr;
  decltype(&::Kemu5GetBaseNameW) Kemu5GetBaseNameW = nullptr;
  decltype(&::Kemu5DeliveryTimezoneW) Kemu5DeliveryTimezoneW = nullptr;
  decltype(&::Kemu5GetNoticePost) Kemu5GetNoticePost = nullptr;
  decltype(&::Kemu5GetBaseDistanceW) Kemu5GetBaseDistanceW = nullptr;
};

// Every entry is bound before any is called, and library stays a local until prepare succeeds, so
// a throw at any step unloads it and leaves FLibrary empty.
TKemu5Qel_DLL::TKemu5Qel_DLL(const std::string& AddressDBFileName, const std::string& LogPath, platform::Clock& clock) {
  auto library = std::make_unique<Library>(GetAppDir() + "libMapulo.so");
  library->Bind(library->Kemu5GetLibVerW, "Kemu5GetLibVerW");
  library->Bind(library->Kemu5PrepareW, "Kemu5PrepareW");
  library->Bind(library->Kemu5GetAddressDBVerW, "Kemu5GetAddressDBVerW");
  library->Bind(library->Kemu5CloseW, "Kemu5CloseW");
  library->Bind(library->ParseAddressRetPostCode, "ParseAddressRetPostCode");
  library->Bind(library->ParseAddressRetPostCodeUTF8, "ParseAddressRetPostCodeUTF8");
  library->Bind(library->Kemu5GetBasePostCodeW, "Kemu5GetBasePostCodeW");
  library->Bind(library->Kemu5GetBaseNameW, "Kemu5GetBaseNameW");
  library->Bind(library->Kemu5DeliveryTimezoneW, "Kemu5DeliveryTimezoneW");
  library->Bind(library->Kemu5GetNoticePost, "Kemu5GetNoticePost");
  library->Bind(library->Kemu5GetBaseDistanceW, "Kemu5GetBaseDistanceW");

  FLibVersion = FromAnsi(library->Kemu5GetLibVerW());
  // The paths are converted to ANSI for the call; the log name is fixed now, naming the day the
  // binding was made.
  const std::int32_t result =
      library->Kemu5PrepareW(cp::Utf8ToAnsi(AddressDBFileName).c_str(), cp::Utf8ToAnsi(LogPath).c_str(),
                             cp::Utf8ToAnsi(ParseLogFileName(clock)).c_str());
  // Only 1 counts as success; any other return, zero or negative included, closes and throws.
  if (result != 1) {
    // A failed prepare may leave a parser behind: close it before the unload.
    library->Kemu5CloseW();
    throw qgx::Exception("Execute Kemu5_Gen Kemu5Prepare() fail. Result=" + std::to_string(result) + " db=>" +
                         AddressDBFileName + " ver=>" + FDBVersion);
  }
  // Ownership moves only after a successful prepare; the destructor, Destroy and every wrapper
  // treat a non-null FLibrary as loaded.
  FLibrary = std::move(library);
  FDBVersion = FromAnsi(FLibrary->Kemu5GetAddressDBVerW());
}

// Destroy throws on a failed close, which must not escape a destructor, so the exception is logged
// instead.
TKemu5Qel_DLL::~TKemu5Qel_DLL() {
  if (!FLibrary) return;
  try {
    Destroy();
  } catch (const std::exception& e) {
    LogException(e, "Free GenKemu5 module fail.");
    // The library stays loaded, as after a failed close.
    (void)FLibrary->handle.release();
  }
}

// A second call does nothing once the first has emptied FLibrary.
void TKemu5Qel_DLL::Destroy() {
  if (!FLibrary) return;
  const std::int32_t result = FLibrary->Kemu5CloseW();
  if (result != 1)
    throw qgx::Exception("Execute Kemu5_Gen Proc_Qel5Kemu5CloseW() fail. Result=" + std::to_string(result));
  // Reached only when the close returned 1; on failure FLibrary stays set, so the destructor later
  // calls Destroy again.
  FLibrary.reset();
}

namespace {

[[noreturn]] void NotLoaded() { throw qgx::Exception("The address-parser library is not loaded."); }

}  // namespace

// Records the address and parses it through the ANSI entry into two 1,024-byte buffers, keeping
// only postCode as the result.
std::string TKemu5Qel_DLL::GetPostcode(const TAnsiText& address) {
  if (!FLibrary) NotLoaded();
  FAddress = address.Text;
  // Cleared first, so Postcode() does not show the previous address's code if the call or
  // conversion throws.
  FPostCode.clear();
  // Under the lock: only the texts' ends are set, not 2 KB cleared.
  std::array<char, kAnsiOutputBytes> postCode;
  std::array<char, kAnsiOutputBytes> zipCode;
  postCode.front() = zipCode.front() = '\0';
  FLibrary->ParseAddressRetPostCode(address.Ansi.c_str(), postCode.data(), zipCode.data());
  // Zeroing the last byte bounds the read below to 1,023 bytes even if the library leaves the text
  // unterminated.
  postCode.back() = '\0';
  FPostCode = cp::AnsiToUtf8(postCode.data());
  return FPostCode;
}

// UTF-16 counterpart: both 33-unit buffers start zero-filled and the last unit is zeroed after the
// call, so at most 32 units are converted.
std::string TKemu5Qel_DLL::GetPostcodeUTF8(const TWideText& address) {
  if (!FLibrary) NotLoaded();
  FAddress = address.Text;
  FPostCode.clear();
  std::array<char16_t, kWideCodeUnits> postCode{};
  std::array<char16_t, kWideCodeUnits> zipCode{};
  FLibrary->ParseAddressRetPostCodeUTF8(address.Wide.c_str(), postCode.data(), zipCode.data());
  postCode.back() = u'\0';
  FPostCode = cp::Utf16ToUtf8(postCode.data());
  return FPostCode;
}

// The library returns its own text; FromAnsi copies it at once, and a null pointer gives an empty
// string.
std::string TKemu5Qel_DLL::GetBasePostcode(const TAnsiText& address) {
  if (!FLibrary) NotLoaded();
  FAddress = address.Text;
  FBasePostCode = FromAnsi(FLibrary->Kemu5GetBasePostCodeW(address.Ansi.c_str()));
  return FBasePostCode;
}

std::string TKemu5Qel_DLL::GetBaseName(const TAnsiText& code) {
  if (!FLibrary) NotLoaded();
  FBasename = FromAnsi(FLibrary->Kemu5GetBaseNameW(code.Ansi.c_str()));
  return FBasename;
}

std::string TKemu5Qel_DLL::GetDeliveryTimezone(const TAnsiText& mappingCode, const TAnsiText& serviceType) {
  if (!FLibrary) NotLoaded();
  FMappingcode = mappingCode.Text;
  FDTzone = FromAnsi(FLibrary->Kemu5DeliveryTimezoneW(mappingCode.Ansi.c_str(), serviceType.Ansi.c_str()));
  return FDTzone;
}

std::string TKemu5Qel_DLL::GetBoard() {
  if (!FLibrary) NotLoaded();
  FBoard = FromAnsi(FLibrary->Kemu5GetNoticePost());
  return FBoard;
}

// Asks the library again instead of returning the value stored at construction, and refreshes
// DBVersion() with it.
std::string TKemu5Qel_DLL::GetDBVer() {
  if (!FLibrary) NotLoaded();
  FDBVersion = FromAnsi(FLibrary->Kemu5GetAddressDBVerW());
  return FDBVersion;
}

std::string TKemu5Qel_DLL::GetBaseDistance(const TAnsiText& code) {
  if (!FLibrary) NotLoaded();
  FBaseDistance = FromAnsi(FLibrary->Kemu5GetBaseDistanceW(code.Ansi.c_str()));
  return FBaseDistance;
}

// The log folder comes from program_files::LogDir(), so callers supply only the database path and
// the clock.
std::unique_ptr<TKemu5Qel_DLL> MakeBinding(const std::string& database, platform::Clock& clock) {
  return std::make_unique<TKemu5Qel_DLL>(database, program_files::LogDir(), clock);
}

}  // namespace qgx::gateway
