"""Reads the house-number part of a directory rule (its SCOOP text).

A rule names an optional lane and alley, a side of the street (單 odd, 雙 even,
連 or none for both sides) and which numbers it covers: 全 (all), a bound with
以下 or 以上, two bounds joined by 至, or one number; the sub-number forms 附號,
含附號 and 及以上附號; and an optional floor condition. Bounds are house
numbers (N號, N之M號) or the number of a lane or alley that stands in the row
(N巷, N弄). Full-width and ASCII blanks only pad the numbers.
"""

import re
from dataclasses import dataclass
from functools import lru_cache
from typing import Optional

BOTH, ODD, EVEN = 0, 1, 2
ALL, UP_TO, FROM, BETWEEN = 0, 1, 2, 4

_TOKEN = re.compile(r"\d+|及以上附號|含附號|附號|以下|以上|地下|[之號巷弄至全單雙連樓-]")


class RuleError(ValueError):
    """A rule text that has no counterpart in the address-number table."""


@dataclass(frozen=True)
class Bound:
    number: int
    dash: Optional[int] = None  # None: the rule names no sub-number
    # An upper bound written with 含附號 (or the 附號 forms): every sub-number of
    # its number belongs to the rule.
    with_subnumbers: bool = False


@dataclass(frozen=True)
class Floor:
    text: str  # as an address writes a floor inside the condition, e.g. "2樓", "地下1樓"


@dataclass(frozen=True)
class Rule:
    lane: Optional[int]
    alley: Optional[int]
    side: int
    kind: int  # ALL, UP_TO, FROM or BETWEEN
    low: Optional[Bound]  # FROM and BETWEEN
    high: Optional[Bound]  # UP_TO and BETWEEN
    floor: Optional[Floor]


@lru_cache(maxsize=None)  # the directory repeats its rule texts (全 alone is half of them)
def read_rule(scoop: str) -> Rule:
    text = scoop.replace(" ", "").replace("\u3000", "")
    tokens = _TOKEN.findall(text)
    if "".join(tokens) != text:
        raise RuleError("unknown characters")
    return _Reader(tokens).rule()


class _Reader:
    def __init__(self, tokens):
        self.tokens = tokens
        self.pos = 0

    def peek(self, ahead=0):
        i = self.pos + ahead
        return self.tokens[i] if i < len(self.tokens) else None

    def take(self, expected=None):
        token = self.peek()
        if token is None or (expected is not None and token != expected):
            raise RuleError(f"expected {expected or 'more'} at {token}")
        self.pos += 1
        return token

    def number(self):
        token = self.take()
        if not token.isdigit():
            raise RuleError(f"expected a number at {token}")
        return int(token)

    def rule(self) -> Rule:
        lane = alley = None
        # A leading N巷 or N弄 names the lane or alley of the rule unless it is
        # itself a bound (followed by 以下, 以上 or 至).
        if self.peek(1) == "之" and self.peek(3) == "巷":
            raise RuleError("lane with a sub-number")
        if self.peek(1) == "巷" and self.peek(2) not in ("以下", "以上", "至"):
            lane = self.number()
            self.take("巷")
        if self.peek(1) == "弄" and self.peek(2) not in ("以下", "以上", "至"):
            alley = self.number()
            self.take("弄")
        side = {"單": ODD, "雙": EVEN, "連": BOTH}.get(self.peek())
        if side is None:
            side = BOTH
        else:
            self.take()
        kind, low, high = self.numbers()
        floor = self.floor()
        if self.peek() is not None:
            raise RuleError(f"unexpected {self.peek()}")
        return Rule(lane, alley, side, kind, low, high, floor)

    def numbers(self):
        if self.peek() == "全":
            self.take()
            return ALL, None, None
        first = self.bound()
        token = self.peek()
        if token == "附號":  # N附號: the sub-numbers of N, not N itself
            self.take()
            return BETWEEN, Bound(first.number, 1), Bound(first.number, None, True)
        if token == "及以上附號":  # N之M號及以上附號: N之M and the later sub-numbers of N
            self.take()
            return BETWEEN, first, Bound(first.number, None, True)
        if token == "含附號" and self.peek(1) == "以下":
            self.take()
            self.take()
            return UP_TO, None, Bound(first.number, None, True)
        if token == "以下":
            self.take()
            return UP_TO, None, first
        if token == "以上":
            self.take()
            return FROM, first, None
        if token == "至":
            self.take()
            if self.peek() == "之":  # N之M號至之K號: K is a sub-number of the same N
                self.take()
                second = Bound(first.number, self.number())
                self.take("號")
            else:
                second = self.bound()
            if self.peek() == "含附號":
                self.take()
                second = Bound(second.number, None, True)
            return BETWEEN, first, second
        return BETWEEN, first, first

    def bound(self) -> Bound:
        number = self.number()
        dash = None
        if self.peek() == "之":
            self.take()
            dash = self.number()
            self.take("號")
        elif self.peek() in ("號", "巷", "弄"):
            self.take()
        elif self.peek() != "附號":
            raise RuleError(f"expected 號 at {self.peek()}")
        return Bound(number, dash)

    def floor(self) -> Optional[Floor]:
        if self.peek() is None:
            return None
        start = self.pos
        basement = self.peek() == "地下"
        if basement:
            self.take()
        level = self.number()
        self.take("樓")
        while self.peek() is not None:
            self.take()
        if not all(t.isdigit() or t in ("樓", "以上", "以下", "至", "地下", "-") for t in self.tokens[start:]):
            raise RuleError("unknown floor condition")
        return Floor(("地下" if basement else "") + f"{level}樓")
