#include "addressparser/parse/ParseDriver.h"

#include <exception>
#include <string>

#include "addressparser/record/FullAddress.h"
#include "platform/CodePage.h"

namespace qgx::addressparser {
namespace {

bool FoundBelowDistrict(const ParseResult& r) {
  return !IsEmpty(r.VillageNo) || !IsEmpty(r.RoadNoList) || !IsEmpty(r.LaneNoList) || !IsEmpty(r.AlleyNoList);
}

bool HasPostCode(const ParseResult& r) { return !IsEmpty(r.PostCode); }

bool DistrictIsFixed(const ParseResult& r) { return FieldText(r.NoFix) == u"Y"; }

void RunStreetStages(MatchingStages& stages, ParseResult& r) {
  stages.MatchRoad(r);
  stages.MatchSection(r);
  stages.MatchLane(r);
  stages.MatchAlley(r);
}

// The stages of a pass without the district: the neighbourhood is not read again.
void RetryWithoutDistrict(MatchingStages& stages, ParseResult& r) {
  PrepareRetryWithoutDistrict(r);
  stages.MatchVillage(r);
  RunStreetStages(stages, r);
}

void SetErrorCode(ParseResult& r, std::u16string_view code) { SetField(r.ErrorCode, code); }

// Ends a parse with code: composes and writes its error-log row.
bool Finish(AddressParser& parser, ParseResult& r, std::u16string_view code) {
  if (!code.empty()) SetErrorCode(r, code);
  ComposeFullAddress(r);
  if (!IsEmpty(r.ErrorCode)) parser.WriteErrorLog(FieldText(r.ErrorCode), r, u"");
  return HasPostCode(r);
}

// The guarded part of the parse; may raise.
bool RunParse(AddressParser& parser, MatchingStages& stages, std::u16string_view address, ParseResult& r) {
  address = address.substr(0, kParsedAddressUnits);
  SetField(r.InputAddress, address);
  SetField(r.WorkAddress, address);
  parser.NormalizeAddress(r);

  stages.MatchCityArea(r);
  if (IsEmpty(r.CityNo)) return Finish(parser, r, u"C");

  const std::int32_t cityPosition = r.Position;
  const std::u16string cityPostCode(FieldText(r.PostCode));
  stages.MatchVillage(r);
  stages.MatchNeighbor(r);
  // A village or neighbourhood that gave no code of its own consumed nothing.
  if (!HasPostCode(r) || FieldText(r.PostCode) == cityPostCode) r.Position = cityPosition;
  RunStreetStages(stages, r);

  if (!FoundBelowDistrict(r)) {
    if (!IsEmpty(r.CityAreaText)) {
      SetErrorCode(r, u"B");
      if (DistrictIsFixed(r)) {
        // No error-log row here; the result follows the post code as everywhere.
        ComposeFullAddress(r);
        return HasPostCode(r);
      }
      RetryWithoutDistrict(stages, r);
    }
    if (!FoundBelowDistrict(r)) {
      // Only the division stages answered: their code, if any, is the result.
      if (!IsEmpty(r.CityAreaText)) SetField(r.CityAreaName, FieldText(r.CityAreaText));
      return Finish(parser, r, HasPostCode(r) ? u"B" : u"C");
    }
  }

  stages.MatchHouseNumber(r);
  if (!HasPostCode(r)) {
    if (IsEmpty(r.CityAreaText)) {
      SetErrorCode(r, u"A");
    } else {
      if (!DistrictIsFixed(r)) {
        RetryWithoutDistrict(stages, r);
        stages.MatchHouseNumber(r);
      }
      if (HasPostCode(r) && FieldText(r.CityAreaName) != FieldText(r.CityAreaText)) {
        SetErrorCode(r, u"B");
      } else if (!HasPostCode(r)) {
        SetErrorCode(r, u"A");
      }
    }
  }
  return Finish(parser, r, u"");
}

std::u16string Describe(const std::exception& e) { return platform::Utf8ToUtf16(e.what()); }

}  // namespace

void PrepareRetryWithoutDistrict(ParseResult& r) {
  std::u16string work(FieldText(r.WorkAddress));
  const std::u16string area(FieldText(r.CityAreaText));
  if (!area.empty()) {
    for (std::size_t at = work.find(area); at != std::u16string::npos; at = work.find(area)) {
      work.erase(at, area.size());
    }
  }
  SetField(r.WorkAddress, work);
  ClearField(r.CityAreaNo);
  ClearField(r.CityAreaName);
  const std::u16string_view city = FieldText(r.CityName);
  const std::size_t last = city.empty() ? std::u16string::npos : work.find(city.back());
  r.Position = last == std::u16string::npos ? 0 : static_cast<std::int32_t>(last + 1);
}

bool ParseAddressCore(AddressParser& parser, MatchingStages& stages, std::u16string_view address, ParseResult& out) {
  // One read snapshot for every statement of the parse and its log line.
  const ReadScope snapshot(parser.Connection());
  ParseResult r;
  ResetParseResult(r);
  bool found = false;
  try {
    found = RunParse(parser, stages, address, r);
  } catch (const std::exception& e) {
    SetErrorCode(r, u"D");
    ComposeFullAddress(r);
    parser.WriteErrorLog(u"D", r, Describe(e));
    found = HasPostCode(r);
  } catch (...) {
    SetErrorCode(r, u"D");
    ComposeFullAddress(r);
    parser.WriteErrorLog(u"D", r, u"unknown failure");
    found = HasPostCode(r);
  }
  out = r;
  parser.WriteParseLog(r);
  return found;
}

}  // namespace qgx::addressparser
