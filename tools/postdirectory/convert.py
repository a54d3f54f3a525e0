#!/usr/bin/env python3
"""Builds an address database from Taiwan's postal-code directory.

    convert.py --directory post-zip-directory.csv --database address.sqlite
               [--cases cases.tsv] [--skipped skipped.tsv] [--version TEXT] [--schema FILE]

Test and demo tooling: the codes are the post office's five-digit post codes,
not the courier's routing codes. Prints what it converted and what it skipped.
"""

import argparse
import sys
import time
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from postdirectory import addressdb, cases  # noqa: E402
from postdirectory.directory import Directory  # noqa: E402

# The directory's edition, 2021-02 (year 110 of the Republic), in the eight
# digits that address-database versions have.
DEFAULT_VERSION = "11002010"


def _write_tsv(path, header, rows):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    temp = path.with_name(path.name + ".tmp")
    with open(temp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\t".join(header) + "\n")
        for row in rows:
            f.write("\t".join("" if v is None else str(v) for v in row) + "\n")
    temp.replace(path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--directory", required=True, help="the directory CSV file (.csv or .csv.xz)")
    parser.add_argument("--database", required=True, help="the address database to write")
    parser.add_argument("--cases", help="write the full-scale check cases (TSV) here")
    parser.add_argument("--skipped", help="write the skipped rules (TSV) here")
    parser.add_argument("--version", default=DEFAULT_VERSION, help="the DBVersion text")
    parser.add_argument("--schema", default=addressdb.SCHEMA, help="the address-database schema (SQL)")
    args = parser.parse_args(argv)

    started = time.monotonic()
    directory = Directory.read(args.directory)
    addressdb.write(directory, args.database, args.version, args.schema)
    if args.skipped:
        _write_tsv(args.skipped, ("line", "reason", "rule"),
                   ((s.line, s.reason, s.text) for s in directory.skipped))
    case_count = None
    if args.cases:
        found = cases.build(directory)
        _write_tsv(args.cases, cases.HEADER, (c.fields() for c in found))
        case_count = len(found)
    elapsed = time.monotonic() - started

    d = directory
    print(f"{args.database}: {len(d.records)} of {d.lines} rules converted into {len(d.rows)} number rows"
          f" in {elapsed:.2f} s; "
          f"{len(d.cities)} cities, {len(d.districts)} districts, {len(d.roads)} roads, "
          f"{len(d.sections)} sections, {len(d.lanes)} lanes, {len(d.alleys)} alleys"
          + (f", {case_count} check cases" if case_count is not None else ""))
    for reason, count in sorted(Counter(s.reason for s in d.skipped).items()):
        print(f"  skipped {count}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
