// Package: the panel's archives — settings and address-database packages
// (a zip with package.inf at its top) — and the checks of the tracking
// numbers they carry.
//
// Stateless; safe on any thread.
#pragma once

#include <memory>
#include <string>

namespace qgx::controlpanel {

// A private temporary folder (mkdtemp, mode 0700) removed with everything
// in it when the object goes.
class TTempFolder {
 public:
  // prefix is a path prefix ("/tmp/$QuobaTmp_"); raises when it cannot be made.
  explicit TTempFolder(const std::string& prefix);
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  // With trailing "/".
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Extracts and verifies a panel package for product and package kind (see
// package.inf: version.format "standard.1", product and package lists,
// memo). Raises "<file> 檔案不存在.", "開啟封裝檔失敗，原因：..." or
// "驗證封裝檔失敗，原因：..."; nothing of a refused package stays behind.
std::unique_ptr<TTempFolder> OpenPackage(const std::string& FileName, const std::string& Product,
                                         const std::string& PackageKind);

// 9 digits above 0, or 10 digits whose last is the sum of the first nine
// modulo 7. Anything else (other lengths, any character but a digit) fails.
bool CheckWaybillNumber(const std::string& Number);

// The authorisation code as the grid shows it: "●" for every character
// (a code of six or more keeps its last two).
std::string MaskAuthCode(const std::string& AuthCode);

}  // namespace qgx::controlpanel
