"""Writes a converted directory as an address-database file.

The tables come from the address-database schema that the parser's own test
fixture uses, so that the two never disagree. The file is written beside its
destination and moved into place when it is complete, so that a failed run
never leaves a half-written database behind.
"""

import os
import sqlite3
from pathlib import Path

from . import variants

SCHEMA = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "address" / "00_schema.sql"


def _division_code(unit):
    """A city or district carries its five-digit code when it has one, else its three-digit zip."""
    return unit.code(5) or unit.code(3)


def _no(unit):
    return unit.no if unit is not None else None


def write(directory, path, version, schema=SCHEMA):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    temp = path.with_name(path.name + ".tmp")
    if temp.exists():
        temp.unlink()
    db = sqlite3.connect(temp)
    try:
        # The file is moved into place only when complete, so it needs no journal.
        db.execute("PRAGMA journal_mode = OFF")
        db.execute("PRAGMA synchronous = OFF")
        db.executescript(Path(schema).read_text(encoding="utf-8"))
        with db:
            _fill(db, directory, version)
    finally:
        db.close()
    os.replace(temp, path)


def _fill(db, d, version):
    table = variants.character_table(d)

    def name(unit):
        return variants.respell(unit.name, table)

    db.executemany("INSERT INTO TransferChar (WordIn, WordOut) VALUES (?, ?)", table)
    db.executemany(
        "INSERT INTO City (CityNo, CityName, CityName1, NoFix, PostCode) VALUES (?, ?, ?, ?, ?)",
        [(c.no, name(c), _alternative(c.name), "N", _division_code(c)) for c in d.ordered(d.cities)])
    db.executemany(
        "INSERT INTO CityArea (CityNo, CityAreaNo, CityAreaName, CityAreaName1, ZipCode, PostCode, NoFix)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        [(a.parent.no, a.no, name(a), _alternative(a.name), a.code(3), _division_code(a), "N")
         for a in d.ordered(d.districts)])
    db.executemany(
        "INSERT INTO Road (CityNo, CityAreaNo, RoadNo, RoadName, ZipCode, PostCode) VALUES (?, ?, ?, ?, ?, ?)",
        [(r.parent.parent.no, r.parent.no, r.no, name(r), r.code(3), r.code(5)) for r in d.ordered(d.roads)])
    db.executemany(
        "INSERT INTO Section (CityNo, CityAreaNo, RoadNo, SectionNo, SectionName, ZipCode, PostCode)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        [(*_place(s), s.parent.no, s.no, name(s), s.code(3), s.code(5)) for s in d.ordered(d.sections)])
    db.executemany(
        "INSERT INTO Lane (CityNo, CityAreaNo, RoadNo, SectionNo, LaneNo, LaneName, LaneNumber, ZipCode, PostCode)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [(*_place(l), *_street(l), l.no, name(l), l.number, l.code(3), l.code(5))
         for l in d.ordered(d.lanes)])
    db.executemany(
        "INSERT INTO Alley (CityNo, CityAreaNo, RoadNo, SectionNo, LaneNo, AlleyNo, AlleyName, AlleyNumber,"
        " ZipCode, PostCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [(*_place(a), *_street(a), _no(a.up("lane")), a.no, name(a), a.number,
          a.code(3), a.code(5)) for a in d.ordered(d.alleys)])
    db.executemany(
        "INSERT INTO AddressNumber (AddressNo, CityNo, CityAreaNo, RoadNo, SectionNo, LaneNo, AlleyNo, Flag,"
        " Number1, NumberDash1, Number2, NumberDash2, PostCode, ZipCode)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [(i, r.record.city.no, *r.record.unit_key, r.flag,
          r.number1, r.dash1, r.number2, r.dash2, r.record.code[:5], r.record.code[:3])
         for i, r in enumerate(d.rows, 1)])
    db.execute("INSERT INTO DBVersion (Version) VALUES (?)", (version,))


def _alternative(name):
    """The everyday spelling 台 of a name written with 臺, the only other name the directory implies."""
    other = name.replace("臺", "台")
    return other if other != name else None


def _place(unit):
    """CityNo and CityAreaNo of a unit."""
    return unit.up("city").no, unit.up("district").no


def _street(unit):
    """RoadNo and SectionNo of a lane or alley."""
    return unit.up("road").no, _no(unit.up("section"))
