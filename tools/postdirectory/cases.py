"""Full-scale check cases: addresses that the converted database must route.

For every converted rule: one address inside the numbers the rule kept, with
the rule's five-digit code; for a rule of one side of the street, also one
address on the other side, with the code that the rows there give (only where
they agree on one code). Numbers are picked where the rows of the street unit
agree, so that a case tests the parser rather than the directory. Notes:
"floor" - the rule has a floor condition, which the address-number table cannot
hold, so it was converted for every floor; "conflict" - equally specific rules
with different codes cover the address (the parser reports them as
disagreeing); "overridden" - more specific rules took every number of the rule.
"""

from collections import defaultdict
from dataclasses import dataclass
from types import SimpleNamespace

from .ranges import claims, flag_and_numbers
from .rules import ALL, BETWEEN, BOTH, EVEN, FROM, ODD, UP_TO

HEADER = ("line", "side", "address", "code", "note", "rule")


@dataclass
class Case:
    line: int
    side: str  # "in" or "other"
    address: str
    code: str  # five digits
    note: str
    rule: str

    def fields(self):
        return (self.line, self.side, self.address, self.code, self.note, self.rule)


def covers(row, number, dash):
    """The keyed number test of the parser's range query on one AddressNumber row."""
    k = number * 1000 + (dash or 0)
    kind, side = row.flag % 16, row.flag // 16
    if kind == UP_TO:
        inside = k <= row.number1 * 1000 + (999 if row.dash1 is None else row.dash1)
    elif kind == FROM:
        inside = k >= row.number1 * 1000 + (0 if row.dash1 is None else row.dash1)
    elif kind == BETWEEN:
        inside = (row.number1 * 1000 + (0 if row.dash1 is None else row.dash1) <= k
                  <= row.number2 * 1000 + (999 if row.dash2 is None else row.dash2))
    else:
        inside = True
    if side == ODD:
        return inside and number % 2 == 1
    if side == EVEN:
        return inside and number % 2 == 0
    return inside


def _candidates(row):
    """House numbers (number, dash) at the edges and in the middle of a row."""
    kind = row.flag % 16
    if kind == ALL:
        points = [(n, None) for n in (1, 2, 3, 4, 5, 6, 11, 12, 21, 22, 51, 52, 101, 102)]
    elif kind == UP_TO:
        n = row.number1
        points = [(n, row.dash1)] + [(n - i, None) for i in (0, 1, 2, 3, 4, 6, 10, 20)] + [(1, None), (2, None)]
    elif kind == FROM:
        n = row.number1
        points = [(n, row.dash1)] + [(n + i, None) for i in (0, 1, 2, 3, 4, 6, 10, 20)]
    else:
        low, high = row.number1, row.number2
        middle = (low + high) // 2
        points = [(low, row.dash1), (high, row.dash2)] + [
            (n, None) for n in (low, low + 1, low + 2, middle, middle + 1, high - 1, high - 2, high)]
    return [(n, d) for n, d in points if n >= 1]


def _address(record, number, dash, with_floor):
    rule = record.rule
    text = record.city.name + record.district.name + record.street_text
    if rule.lane is not None:
        text += f"{rule.lane}巷"
    if rule.alley is not None:
        text += f"{rule.alley}弄"
    text += f"{number}之{dash}號" if dash else f"{number}號"
    if with_floor and rule.floor is not None:
        text += rule.floor.text
    return text


def _whole_rule(record):
    """The rule's own range as one row, for a rule that kept no numbers."""
    exact, _, _ = claims(record.rule)
    flag, n1, d1, n2, d2 = flag_and_numbers(exact[0], exact[1], record.rule.side)
    return SimpleNamespace(flag=flag, number1=n1, dash1=d1, number2=n2, dash2=d2)


def build(directory):
    by_unit = defaultdict(list)
    for row in directory.rows:
        by_unit[row.record.unit_key].append(row)

    def codes_at(record, number, dash):
        return {r.record.code[:5] for r in by_unit[record.unit_key] if covers(r, number, dash)}

    out = []
    for record in directory.records:
        code = record.code[:5]
        text = f"{record.street_text} {' '.join(record.rule_text.split())}"
        notes = ["floor"] if record.rule.floor is not None else []
        rows = record.rows or [_whole_rule(record)]
        if not record.rows:
            notes.append("overridden")
        inside = ((n, d) for row in rows for n, d in _candidates(row) if covers(row, n, d))
        first = clean = None
        for n, d in inside:
            first = first or (n, d)
            if codes_at(record, n, d) == {code}:
                clean = (n, d)
                break
        if first:
            if clean is None and record.rows:
                notes.append("conflict")
            number, dash = clean or first
            out.append(Case(record.line, "in", _address(record, number, dash, True), code,
                            ",".join(notes), text))
        side = record.rule.side
        if side == BOTH:
            continue
        other = _other_side(record, rows, side, codes_at)
        if other:
            number, found = other
            out.append(Case(record.line, "other", _address(record, number, None, False), found, "", text))
    return out


def _other_side(record, rows, side, codes_at):
    """A number next to the rule's numbers on the other side, and the one code the rows give it."""
    for row in rows:
        for number, _ in _candidates(row):
            for other in (number - 1, number + 1):
                if other < 1 or (other % 2 == 1) == (side == ODD):
                    continue
                found = codes_at(record, other, None)
                if len(found) == 1:
                    return other, found.pop()
    return None
