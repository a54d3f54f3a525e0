"""Chinese numerals for lane and alley names, both ways.

Numbered lanes and alleys are named the way addresses write them in words
(十二巷, 一百零五巷), so that the parser's name search, which rewrites Arabic
numbers below 100 into the same words, finds them by name as well as by number.
"""

DIGITS = "零一二三四五六七八九"
_UNITS = ((1000, "千"), (100, "百"), (10, "十"))
_DIGIT_VALUE = {c: i for i, c in enumerate(DIGITS)}
_DIGIT_VALUE.update({chr(ord("０") + i): i for i in range(10)})
_DIGIT_VALUE.update({str(i): i for i in range(10)})
_MULTIPLIER = {"十": 10, "百": 100, "千": 1000}


def to_chinese(n: int) -> str:
    """0 -> 零, 10 -> 十, 15 -> 十五, 21 -> 二十一, 105 -> 一百零五, 110 -> 一百一十."""
    if n < 0 or n > 9999:
        raise ValueError(f"number out of range: {n}")
    if n < 10:
        return DIGITS[n]
    if n < 20:
        return "十" + (DIGITS[n - 10] if n > 10 else "")
    out = []
    rest = n
    zero_pending = False
    for value, mark in _UNITS:
        digit, rest = divmod(rest, value)
        if digit:
            if zero_pending:
                out.append("零")
                zero_pending = False
            out.append(DIGITS[digit] + mark)
        elif out:
            zero_pending = True
    if rest:
        if zero_pending:
            out.append("零")
        out.append(DIGITS[rest])
    return "".join(out)


def is_numeral(text: str) -> bool:
    return bool(text) and all(c in _DIGIT_VALUE or c in _MULTIPLIER for c in text)


def from_chinese(text: str) -> int:
    """Reads 六二四 (digit by digit), 二十一 or 一百零五 (with multipliers), ２０３."""
    if not is_numeral(text):
        raise ValueError(f"not a numeral: {text}")
    if not any(c in _MULTIPLIER for c in text):
        value = 0
        for c in text:
            value = value * 10 + _DIGIT_VALUE[c]
        return value
    total = 0
    digit = None
    for c in text:
        if c in _MULTIPLIER:
            total += (1 if digit is None else digit) * _MULTIPLIER[c]
            digit = None
        else:
            digit = _DIGIT_VALUE[c] if digit is None else digit * 10 + _DIGIT_VALUE[c]
    return total + (digit or 0)
