"""Turns the postal-code directory into the tables of the address database.

Every city, district, road, section, lane and alley of the directory becomes a
row with a number of its own (in directory order), and every rule whose
numbers the address-number table can hold becomes AddressNumber rows with the
five-digit code (the first five digits of the six-digit post code): the rows of
the numbers that no more specific rule of its street takes (see ranges.py). A row
of a city, district, road, section, lane or alley carries a code only where
every rule beneath it agrees on that code.
"""

import csv
import lzma
from dataclasses import dataclass, field
from typing import Optional

from .numerals import to_chinese
from .ranges import carve, claims, flag_and_numbers
from .rules import RuleError, read_rule
from .streets import Branch, split_street


_TABLES = {"city": "cities", "district": "districts", "road": "roads",
           "section": "sections", "lane": "lanes", "alley": "alleys"}


@dataclass
class Unit:
    """A city, district, road, section, lane or alley with the codes beneath it."""
    kind: str = ""
    no: int = 0
    name: str = ""
    number: Optional[int] = None  # LaneNumber, AlleyNumber
    parent: Optional["Unit"] = None
    first_line: int = 0
    codes: set = field(default_factory=set)  # six-digit codes of every rule beneath

    def up(self, kind):
        """This unit or the nearest unit above it of the given kind; None when there is none."""
        unit = self
        while unit is not None and unit.kind != kind:
            unit = unit.parent
        return unit

    def code(self, digits):
        found = {c[:digits] for c in self.codes}
        return found.pop() if len(found) == 1 else None


@dataclass
class RuleRecord:
    """A converted rule of the directory and the street unit it lies on."""
    line: int  # line of the rule in the directory file (the header is line 1)
    city: Unit
    district: Unit
    road: Unit
    section: Optional[Unit]
    lane: Optional[Unit]
    alley: Optional[Unit]
    code: str  # six digits
    rule: object  # the rule as read (rules.Rule)
    street_text: str  # the road text of the directory
    rule_text: str  # the rule text of the directory
    rows: list = field(default_factory=list)  # the NumberRows it became
    unit_key: tuple = ()  # CityAreaNo, RoadNo, SectionNo, LaneNo, AlleyNo, once numbered


@dataclass
class NumberRow:
    """An AddressNumber row: the numbers of one rule that no more specific rule takes."""
    record: RuleRecord
    flag: int
    number1: Optional[int]
    dash1: Optional[int]
    number2: Optional[int]
    dash2: Optional[int]
    first_key: int


@dataclass
class Skipped:
    line: int
    reason: str
    text: str


class Directory:
    def __init__(self):
        self.cities = {}
        self.districts = {}
        self.roads = {}
        self.sections = {}
        self.lanes = {}
        self.alleys = {}
        self.records = []
        self.rows = []
        self.skipped = []
        self.lines = 0

    @classmethod
    def read(cls, path):
        # The repository keeps its copy xz-compressed (a tenth of the size).
        opener = lzma.open if str(path).endswith(".xz") else open
        with opener(path, "rt", encoding="utf-8-sig", newline="") as f:
            records = [(i + 2, r) for i, r in enumerate(csv.DictReader(f))]
        directory = cls()
        directory.lines = len(records)
        by_district = {}
        for _, r in records:
            by_district.setdefault((r["CITY"], r["AREA"]), set()).add(r["ROAD"])
        streets = {}
        for line, r in records:
            district = (r["CITY"], r["AREA"])
            key = (district, r["ROAD"])
            if key not in streets:
                streets[key] = split_street(r["ROAD"], by_district[district])
            directory._add(line, r, streets[key])
        directory._number()
        directory._carve()
        return directory

    def _unit(self, kind, key, line, **values):
        table = getattr(self, _TABLES[kind])
        unit = table.get(key)
        if unit is None:
            unit = table[key] = Unit(kind=kind, first_line=line, **values)
        return unit

    def _skip(self, line, reason, record):
        self.skipped.append(Skipped(line, reason, f"{record['ROAD']} {record['SCOOP']}"))

    def _add(self, line, record, street):
        code = record["ZIPCODE"].strip()
        if len(code) != 6 or not code.isdigit():
            self._skip(line, "no six-digit post code", record)
            return
        city = self._unit("city", record["CITY"], line, name=record["CITY"])
        district = self._unit("district", (record["CITY"], record["AREA"]), line,
                              name=record["AREA"], parent=city)
        road = self._unit("road", (city.name, district.name, street.road), line,
                          name=street.road, parent=district)
        section = None
        if street.section:
            section = self._unit("section", (id(road), street.section), line,
                                 name=street.section, parent=road)
        # A rule that cannot be converted still tells which codes its street has.
        for unit in (city, district, road, section):
            if unit is not None:
                unit.codes.add(code)
        try:
            rule = read_rule(record["SCOOP"])
        except RuleError as e:
            self._skip(line, str(e), record)
            return
        if street.lane and rule.lane is not None:
            self._skip(line, "lane inside a lane", record)
            return
        if street.alley and (rule.alley is not None or rule.lane is not None):
            self._skip(line, "lane or alley inside an alley", record)
            return
        lane = street.lane or (Branch(rule.lane, "") if rule.lane is not None else None)
        alley = street.alley or (Branch(rule.alley, "") if rule.alley is not None else None)
        parent = section or road
        lane_unit = alley_unit = None
        if lane:
            lane_unit = parent = self._unit("lane", (id(parent), _branch_key(lane)), line,
                                            name=_branch_name(lane, "巷"), number=lane.number, parent=parent)
            lane_unit.codes.add(code)
        if alley:
            alley_unit = self._unit("alley", (id(parent), _branch_key(alley)), line,
                                    name=_branch_name(alley, "弄"), number=alley.number, parent=parent)
            alley_unit.codes.add(code)
        try:
            claims(rule)
        except RuleError as e:
            self._skip(line, str(e), record)
            return
        self.records.append(RuleRecord(line, city, district, road, section, lane_unit, alley_unit,
                                       code, rule, record["ROAD"], record["SCOOP"]))

    def _carve(self):
        """Turns the rules of each street unit into disjoint rows. A rule with a
        floor condition keeps its whole range: the table has no floors, so it
        cannot take numbers from the rules of the other floors."""
        units = {}
        for record in self.records:
            record.unit_key = tuple(u.no if u is not None else None for u in (
                record.district, record.road, record.section, record.lane, record.alley))
            units.setdefault(record.unit_key, []).append(record)
        for records in units.values():
            plain = [r for r in records if r.rule.floor is None]
            groups = [plain] + [[r] for r in records if r.rule.floor is not None]
            for group in groups:
                for record, first, last, side in carve(group):
                    row = NumberRow(record, *flag_and_numbers(first, last, side), first)
                    record.rows.append(row)
                    self.rows.append(row)
        self.rows.sort(key=lambda r: (r.record.line, r.first_key))

    def _number(self):
        """Numbers every unit in a stable order: cities and districts by their
        lowest code, everything else by parent and first line in the directory."""
        def by_code(u):
            return (min(u.codes), u.first_line)
        for i, u in enumerate(sorted(self.cities.values(), key=by_code), 1):
            u.no = i
        for i, u in enumerate(sorted(self.districts.values(), key=lambda u: (u.parent.no,) + by_code(u)), 1):
            u.no = i
        for table in (self.roads, self.sections, self.lanes, self.alleys):
            ordered = sorted(table.values(), key=lambda u: (_path(u), u.first_line))
            for i, u in enumerate(ordered, 1):
                u.no = i

    def ordered(self, table):
        return sorted(table.values(), key=lambda u: u.no)


def _path(unit):
    """Numbers of the unit's ancestors, from the city down (parents are numbered first)."""
    out = []
    u = unit.parent
    while u is not None:
        out.append(u.no)
        u = u.parent
    return tuple(reversed(out))


def _branch_key(branch):
    return ("number", branch.number) if branch.number is not None else ("name", branch.name)


def _branch_name(branch, mark):
    return to_chinese(branch.number) + mark if branch.number is not None else branch.name
