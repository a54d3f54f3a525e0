"""Splits the directory's road texts into road, section, lane and alley.

The directory writes a section into the road text (八德路二段), and some road
texts name a lane or an alley of a road that the same district also lists
(大屯路光華一巷, 民生路六二四巷北一弄). Such texts become a road with its
section, lane and alley, so that the parser meets them the way it meets every
other lane. A text is split only where what remains is a road of the district (or, before
an alley, a lane of one), so that names such as 鐵路一巷 stay whole.
"""

import re
from dataclasses import dataclass
from typing import Optional

from .numerals import from_chinese, is_numeral

# A section is whatever follows the first 路, 街 or 大道 and ends in 段
# (二段, 南段, 南勢一段); without such a road word only numbered sections split.
_NAMED_SECTION = re.compile(r"^(.+?(?:路|街|大道))([^街段巷弄]{1,6}段)$")
_NUMBERED_SECTION = re.compile(r"^(.{2,}?)([一二三四五六七八九十]+段)$")
_PART = r"[^路街段巷弄]+"


@dataclass(frozen=True)
class Branch:
    """A lane or alley named in a road text: a number (六二四巷) or a name (光華一巷)."""
    number: Optional[int]
    name: str  # with its mark 巷 or 弄


@dataclass(frozen=True)
class Street:
    road: str
    section: Optional[str] = None
    lane: Optional[Branch] = None
    alley: Optional[Branch] = None


def _branch(text: str) -> Branch:
    stem = text[:-1]
    return Branch(from_chinese(stem) if is_numeral(stem) else None, text)


def _split_tail(text: str, mark: str, is_head) -> Optional[tuple]:
    """The longest head of text that is_head accepts, and the lane or alley after it."""
    if not text.endswith(mark):
        return None
    for cut in range(len(text) - 2, 1, -1):
        head, tail = text[:cut], text[cut:]
        if re.fullmatch(_PART + mark, tail) and is_head(head):
            return head, _branch(tail)
    return None


def split_street(text: str, district_roads) -> Street:
    """district_roads: every road text of the same district (for the lane and alley split)."""
    def is_road(head):
        return head in district_roads

    def is_road_or_lane(head):  # an alley lies on a road, or on a lane of a road
        return is_road(head) or _split_tail(head, "巷", is_road) is not None

    rest = text
    alley = lane = None
    found = _split_tail(rest, "弄", is_road_or_lane)
    if found:
        rest, alley = found
    found = _split_tail(rest, "巷", is_road)
    if found:
        rest, lane = found
    section = None
    match = _NAMED_SECTION.match(rest) or _NUMBERED_SECTION.match(rest)
    if match:
        rest, section = match.group(1), match.group(2)
    return Street(rest, section, lane, alley)
