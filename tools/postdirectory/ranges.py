"""Resolves the overlapping rules of one street unit into disjoint number rows.

The directory lists exceptions inside broader rules (全 and, beside it, 23號
with a code of its own); the parser's number lookup instead expects the rows of
a street unit not to overlap and reports two disagreeing rows as an error. So
every house number of a street unit goes to the most specific rule that
covers it, and each rule becomes the rows of the numbers it keeps.

House numbers are keys number × 1000 + sub-number, as the parser compares
them. A rule covers its keys "exactly" as written, and "loosely" the
sub-numbers of a number that ends it without naming them (19號以下 or 23號 also
take 19之1, 23之4) unless another rule names them. Exact claims beat loose
claims; among claims of one kind the smaller range (a single side of the
street counting half) beats the larger; two equally specific rules with
different codes both keep the numbers, and the parser reports them as a
conflict, as the directory does not decide them.
"""

from collections import defaultdict

from .rules import ALL, BETWEEN, BOTH, EVEN, FROM, ODD, UP_TO, RuleError

INFINITY = 10**15  # above every key
_SIDES = {BOTH: (0, 1), ODD: (1,), EVEN: (0,)}


def _upper(bound):
    """The last key a bound covers exactly, and the last it covers loosely."""
    base = bound.number * 1000
    if bound.dash is not None:
        return base + bound.dash, base + bound.dash
    if bound.with_subnumbers:
        return base + 999, base + 999
    return base, base + 999


def _lower(bound):
    return bound.number * 1000 + (bound.dash or 0)


def claims(rule):
    """(exact interval, loose interval or None, specificity) of a rule; lower specificity wins."""
    half = 1 if rule.side != BOTH else 2
    if rule.kind == ALL:
        return (0, INFINITY), None, (2, half)
    if rule.kind == FROM:
        low = _lower(rule.low)
        return (low, INFINITY), None, (1, half, -low)
    low = 0 if rule.kind == UP_TO else _lower(rule.low)
    exact, loose = _upper(rule.high)
    if exact < low:
        raise RuleError("range ends before it starts")
    return ((low, exact), (exact + 1, loose) if loose > exact else None,
            (0, (exact - low + 1) * half))


def carve(records):
    """records: the rules of one street unit, each with .rule, .code and .line.

    Returns (record, first key, last key, side) for every row, in the order of
    the records and then of the keys; last key INFINITY means no upper end.
    """
    prepared = []
    points = set()
    for record in records:
        exact, loose, rank = claims(record.rule)
        prepared.append((record, exact, loose, rank, _SIDES[record.rule.side]))
        for low, high in filter(None, (exact, loose)):
            points.add(low)
            points.add(high + 1)
    if len(prepared) == 1:  # nothing to share: the rule keeps its whole range
        record, exact, loose, _, _ = prepared[0]
        return [(record, exact[0], (loose or exact)[1], record.rule.side)]
    cuts = sorted(points)
    segments = [(cuts[i], cuts[i + 1] - 1) for i in range(len(cuts) - 1)]
    index = {cut: i for i, cut in enumerate(cuts)}

    # Sweep the segments in order, with the claims that cover each one.
    starts = defaultdict(list)
    for i, (record, exact, loose, rank, sides) in enumerate(prepared):
        claim = (rank, record.line, i, sides)
        starts[index[exact[0]]].append((0, index[exact[1] + 1], claim))
        if loose is not None:
            starts[index[loose[0]]].append((1, index[loose[1] + 1], claim))
    active = []  # (kind 0 exact / 1 loose, end segment, claim)
    owned = defaultdict(dict)  # record index -> {segment index: parities it keeps}
    for s, (low, high) in enumerate(segments):
        active = [a for a in active if a[1] > s] + starts.get(s, [])
        for parity in _parities(low, high):
            claimers = ([c for kind, _, c in active if kind == 0 and parity in c[3]]
                        or [c for kind, _, c in active if kind == 1 and parity in c[3]])
            if not claimers:
                continue
            best = min(c[0] for c in claimers)
            codes = set()
            for _, _, i, _ in sorted(c for c in claimers if c[0] == best):
                if prepared[i][0].code not in codes:
                    codes.add(prepared[i][0].code)
                    owned[i].setdefault(s, set()).add(parity)

    rows = []
    for i in sorted(owned):
        record, keeps = prepared[i][0], owned[i]
        # A run of segments becomes one row on a side that, in each segment,
        # takes exactly the parities the rule keeps there (none in a segment
        # that it does not keep, such as an odd number inside an even rule).
        run = None  # [first kept segment, last kept segment, sides that fit so far]
        for s in range(min(keeps), max(keeps) + 1):
            present = _parities(*segments[s])
            fitting = {side for side, parities in _SIDES.items()
                       if set(parities) & present == keeps.get(s, set())}
            if run and run[2] & fitting:
                run[2] &= fitting
                if s in keeps:
                    run[1] = s
                continue
            if run:
                rows.append(_row(record, segments, run))
                run = None
            if s in keeps:
                run = [s, s, fitting]
        rows.append(_row(record, segments, run))
    return rows


def _parities(low, high):
    """Parities of the house numbers whose keys lie in low..high."""
    first, last = low // 1000, high // 1000
    return {first % 2} if first == last else {0, 1}


def _row(record, segments, run):
    first, last, sides = run
    own = record.rule.side
    side = own if own in sides else (BOTH if BOTH in sides else min(sides))
    return record, segments[first][0], segments[last][1], side


def flag_and_numbers(first, last, side):
    """Flag, Number1, NumberDash1, Number2, NumberDash2 of the keys first..last on one side."""
    def low_bound(key):
        return key // 1000, (key % 1000 or None)

    def high_bound(key):
        return key // 1000, (key % 1000 if key % 1000 != 999 else None)

    parity = 16 * side
    if last >= INFINITY:
        if first == 0:
            return ALL + parity, None, None, None, None
        return (FROM + parity, *low_bound(first), None, None)
    if first == 0:
        return (UP_TO + parity, *high_bound(last), None, None)
    return (BETWEEN + parity, *low_bound(first), *high_bound(last))
