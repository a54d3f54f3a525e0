/*
 * Composes the record's FullAddress by joining its segment fields in a fixed order, adding the
 * marker characters 鄰, 之, 號 and 樓 where their segments are present. SetField then cuts the result
 * to the field's width.
 */
#include "addressparser/record/FullAddress.h"

#include <string>

namespace qgx::addressparser {

void ComposeFullAddress(ParseResult& record) {
  std::u16string text;
  text += FieldText(record.ZipCode);
  text += FieldText(record.CityName);
  text += FieldText(record.CityAreaName);
  text += FieldText(record.VillageName);
  text += FieldText(record.NeighborNumber);
  // 鄰 follows only a neighbourhood number that is present.
  if (!IsEmpty(record.NeighborNumber)) text += u'鄰';
  text += FieldText(record.RoadName);
  text += FieldText(record.SectionName);
  text += FieldText(record.LaneName);
  text += FieldText(record.AlleyName);
  text += FieldText(record.Number);
  // 之 and the dash are added only when there is a dash.
  if (!IsEmpty(record.NumberDash)) {
    text += u'之';
    text += FieldText(record.NumberDash);
  }
  text += u'號';  // also when the number is empty
  // Without a floor, nothing follows 號.
  if (!IsEmpty(record.Floor)) {
    text += FieldText(record.Floor);
    if (!IsEmpty(record.FloorDash)) {
      text += u'之';
      text += FieldText(record.FloorDash);
    }
    text += u'樓';
  }
  SetField(record.FullAddress, text);
}

}  // namespace qgx::addressparser
