// AddressStatements: the 19 statement texts that an SQLite address database
// is prepared with when it is opened, and their numbers.
//
// The lookups and the division stages run these; each is prepared once at
// open and only reset and re-bound per call. A text that fails to prepare
// (a table missing from the file) leaves its statement empty: it yields no
// rows.
#pragma once

#include <array>
#include <string_view>

namespace qgx::addressparser {

enum class StatementId : int {
  DatabaseVersion = 0,       // no parameter
  ServiceType = 1,           // mapping code
  DeliveryTimezone = 2,      // time-zone code (serial)
  BaseName = 3,              // mapping code
  BaseDistance = 4,          // mapping code
  SpecialZip = 5,            // zip code
  NoticeBoard = 6,           // no parameter
  TransferChar = 7,          // no parameter
  CityAreaByNo = 8,          // city number, district number
  CityByName = 9,            // text
  CityAreaInCity = 10,       // city number, text
  CityAreaAnywhere = 11,     // text
  CityByNo = 12,             // city number
  CityByAltName = 13,        // text
  CityByShortForm = 14,      // text (the same statement as CityByName)
  CityAreaInKnownCity = 15,  // city number, text
  CityAreaByAltName = 16,    // city number, text
  VillageInArea = 17,        // city number, district number, text
  VillageInCity = 18,        // city number, text
};

inline constexpr int kStatementCount = 19;

inline constexpr std::array<std::string_view, kStatementCount> kStatementTexts = {
    "SELECT Version FROM DBVersion",
    "SELECT ServiceType FROM Base_Mapping WHERE MappingCode = ?",
    "SELECT substitute FROM delivery_timezone WHERE serial = ?",
    "SELECT BaseName FROM Base_Mapping WHERE MappingCode = ?",
    "SELECT Distance FROM Base_Mapping WHERE MappingCode = ?",
    "SELECT zip FROM SpecialZip WHERE zip = ?",
    "SELECT TITLE, CONTENT, WIDTH, HEIGHT FROM Board_Setting WHERE FLAG = 1",
    "Select WordIn, WordOut From TransferChar",
    "SELECT CityAreaName, EnglishSentence, PostCode, ZipCode FROM CityArea Left Join "
    "[Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence WHERE CityNo = ? AND "
    "CityAreaNo = ? AND NoFix<>'Y' ",
    "Select CityName, CityNo, EnglishSentence, PostCode,NoFix From City Left Join [Translation] "
    "TL ON City.CityName = TL.ChineseSentence WHERE ? like '%%' || CityName || '%%'",
    "Select CityAreaName, CityAreaNo, EnglishSentence, ZipCode, PostCode, CityNo From CityArea "
    "Left Join [Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence WHERE CityNo = ? "
    "AND ? like '%%' || CityAreaName || '%%'",
    "Select CityAreaName, CityAreaNo, EnglishSentence, ZipCode, PostCode, CityNo From CityArea "
    "Left Join [Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence WHERE ? like '%%' "
    "|| CityAreaName || '%%'",
    "SELECT CityName, EnglishSentence,Nofix FROM City Left Join [Translation] TL ON City.CityName "
    "= TL.ChineseSentence WHERE CityNo = ?",
    "Select CityName, CityName1, CityNo, EnglishSentence, PostCode,NoFix From City Left Join "
    "[Translation] TL ON City.CityName = TL.ChineseSentence WHERE ? like '%%' || CityName1 || "
    "'%%'",
    "Select CityName, CityNo, EnglishSentence, PostCode,NoFix From City Left Join [Translation] "
    "TL ON City.CityName = TL.ChineseSentence WHERE ? like '%%' || CityName || '%%'",
    "Select CityAreaName, CityAreaNo, EnglishSentence, ZipCode, PostCode, CityNo From CityArea "
    "Left Join [Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence Where CityNo = ? "
    "AND ? like '%%' || CityAreaName || '%%'",
    "Select CityAreaName, CityAreaName1, CityAreaNo, EnglishSentence, ZipCode, PostCode, CityNo "
    "From CityArea Left Join [Translation] TL ON CityArea.CityAreaName = TL.ChineseSentence "
    "Where CityNo = ? AND ? like '%%' || CityAreaName1 || '%%'",
    "Select VillageName, VillageNo, ZipCode, PostCode, CityAreaNo From Village Where CityNo = ? "
    "AND CityAreaNo = ? AND ? like '%%' || VillageName || '%%'",
    "Select VillageName, VillageNo, ZipCode, PostCode, CityAreaNo From Village Where CityNo = ? "
    "AND ? like '%%' || VillageName || '%%'",
};

}  // namespace qgx::addressparser
