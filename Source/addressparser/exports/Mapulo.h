// Mapulo: the exported interface of libMapulo.so, the address parser.
//
// Hosts load the library by file name and bind these 23 names with dlsym.
// ANSI text is NUL-terminated CP950; wide text is NUL-terminated UTF-16
// (char16_t), also for the functions whose names end in UTF8.
//
// Parse functions return 1 when a post code was found and -1 otherwise; they
// always fill the caller's buffers. ParseAddress and ParseAddressUTF8 write
// exactly 5,700 bytes (a ParseResult, see ParseResult.h; any alignment). An
// ANSI output buffer receives at most 1,024 bytes with the terminator (63 for
// a code or segment, 255 for the error code); a wide output buffer receives
// at most 32 units with the terminator, 128 for the error code.
//
// Lookup functions return text in buffers that belong to the library and
// stay valid until the next call that uses the same buffer: copy it first.
//
// The library keeps one process-wide parser: Kemu5PrepareW (or
// ConnectDatabase) creates it, Kemu5CloseW (or DisconnectDatabase) destroys
// it. A prepare while a parser exists fails (-1) and leaves it as it is;
// without a parser, parses and closes fail (-1) and lookups answer "" (or
// "false"). NOT thread-safe: the host must serialise every call.
#pragma once

#include <cstdint>

#ifndef MAPULO_EXPORT
#define MAPULO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

MAPULO_EXPORT std::int32_t ConnectDatabase(const char* connectionText, const char* databaseKind);
MAPULO_EXPORT std::int32_t DisconnectDatabase();
MAPULO_EXPORT std::int32_t ParseAddress(const char* address, void* result);
MAPULO_EXPORT std::int32_t ParseAddressRetSegmentInfo(const char* address, char* postCode, char* zipCode,
                                                      char* cityName, char* cityAreaName, char* villageName,
                                                      char* neighborNumber, char* roadName, char* sectionName,
                                                      char* lane, char* alley, char* number, char* numberDash,
                                                      char* floor, char* floorDash, char* reserved, char* errorCode);
MAPULO_EXPORT std::int32_t ParseAddressRetErrMsg(const char* address, char* postCode, char* zipCode, char* errorCode);
MAPULO_EXPORT std::int32_t ParseAddressRetPostCode(const char* address, char* postCode, char* zipCode);
// Copies source with its terminator into destination, at most 1,024 bytes.
MAPULO_EXPORT std::int32_t ParseString(const char* source, char* destination);
MAPULO_EXPORT const char* Kemu5GetAddressDBVerW();
MAPULO_EXPORT const char* Kemu5DeliveryTimezoneW(const char* mappingCode, const char* timezoneCode);
MAPULO_EXPORT const char* Kemu5GetBaseNameW(const char* mappingCode);
MAPULO_EXPORT const char* Kemu5GetLibVerW();
MAPULO_EXPORT const char* Kemu5GetBasePostCodeW(const char* address);
MAPULO_EXPORT const char* Kemu5GetNoticePost();
MAPULO_EXPORT std::int32_t Kemu5PrepareW(const char* databasePath, const char* logFolder, const char* logFileName);
MAPULO_EXPORT std::int32_t Kemu5CloseW();
MAPULO_EXPORT const char* Kemu5GetBaseDistanceW(const char* mappingCode);
MAPULO_EXPORT const char* Kemu5GetDashPostCodeW(const char* address);
MAPULO_EXPORT const char* Kemu5IsSpecialZip(const char* zipCode);
MAPULO_EXPORT std::int32_t ParseAddressUTF8(const char16_t* address, void* result);
MAPULO_EXPORT std::int32_t ParseAddressRetPostCodeUTF8(const char16_t* address, char16_t* postCode, char16_t* zipCode);
MAPULO_EXPORT const char* Kemu5GetBasePostCodeWUTF8(const char16_t* address);
MAPULO_EXPORT std::int32_t ParseAddressRetErrMsgUTF8(const char16_t* address, char16_t* postCode, char16_t* zipCode,
                                                     char16_t* errorCode);
MAPULO_EXPORT std::int32_t ParseAddressRetSegmentInfoUTF8(const char16_t* address, char16_t* postCode,
                                                          char16_t* zipCode, char16_t* cityName, char16_t* cityAreaName,
                                                          char16_t* villageName, char16_t* neighborNumber,
                                                          char16_t* roadName, char16_t* sectionName, char16_t* lane,
                                                          char16_t* alley, char16_t* number, char16_t* numberDash,
                                                          char16_t* floor, char16_t* floorDash, char16_t* reserved,
                                                          char16_t* errorCode);

}  // extern "C"
