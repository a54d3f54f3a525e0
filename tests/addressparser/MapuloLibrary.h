// MapuloLibrary: libMapulo.so from the program folder (build/dist), loaded
// with dlopen and bound by name with dlsym, as the gateway binds it. One
// instance per test process; the library keeps one parser for the process.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "addressparser/exports/Mapulo.h"

namespace qgx::test {

class MapuloLibrary {
  // Declared first: the entries below are bound from it in declaration order.
  void* handle_ = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);

 public:
  static MapuloLibrary& Get() {
    static MapuloLibrary library;
    return library;
  }

  static std::string Path() { return std::string(QGX_DIST_DIR) + "/libMapulo.so"; }

  void* handle() const { return handle_; }

#define MAPULO_ENTRY(name) decltype(&::name) name = Bind<decltype(&::name)>(#name)
  MAPULO_ENTRY(ConnectDatabase);
  MAPULO_ENTRY(DisconnectDatabase);
  MAPULO_ENTRY(ParseAddress);
  MAPULO_ENTRY(ParseAddressRetSegmentInfo);
  MAPULO_ENTRY(ParseAddressRetErrMsg);
  MAPULO_ENTRY(ParseAddressRetPostCode);
  MAPULO_ENTRY(ParseString);
  MAPULO_ENTRY(Kemu5GetAddressDBVerW);
  MAPULO_ENTRY(Kemu5DeliveryTimezoneW);
  MAPULO_ENTRY(Kemu5GetBaseNameW);
  MAPULO_ENTRY(Kemu5GetLibVerW);
  MAPULO_ENTRY(Kemu5GetBasePostCodeW);
  MAPULO_ENTRY(Kemu5GetNoticePost);
  MAPULO_ENTRY(Kemu5PrepareW);
  MAPULO_ENTRY(Kemu5CloseW);
  MAPULO_ENTRY(Kemu5GetBaseDistanceW);
  MAPULO_ENTRY(Kemu5GetDashPostCodeW);
  MAPULO_ENTRY(Kemu5IsSpecialZip);
  MAPULO_ENTRY(ParseAddressUTF8);
  MAPULO_ENTRY(ParseAddressRetPostCodeUTF8);
  MAPULO_ENTRY(Kemu5GetBasePostCodeWUTF8);
  MAPULO_ENTRY(ParseAddressRetErrMsgUTF8);
  MAPULO_ENTRY(ParseAddressRetSegmentInfoUTF8);
#undef MAPULO_ENTRY

 private:
  MapuloLibrary() = default;

  template <class F>
  F Bind(const char* name) {
    if (handle_ == nullptr) throw std::runtime_error("dlopen " + Path() + ": " + dlerror());
    void* entry = dlsym(handle_, name);
    if (entry == nullptr) throw std::runtime_error(std::string("dlsym ") + name);
    return reinterpret_cast<F>(entry);
  }
};

}  // namespace qgx::test
