"""The character table (TransferChar) of the converted database.

The parser replaces, in every address, each WordIn of the table by its WordOut
(row after row) before it looks for a single name, so that an address written
with an everyday variant of a character finds the name the directory writes
with the other. Every name of the database is therefore written as the table
leaves it: the directory's own 台中路 becomes 臺中路, which 台中路 and 臺中路
alike turn into.

A pair is taken only where the directory proves it: the directory writes the
second character, and writing every name with it leaves no two units of one
parent with the same name (two names that differ only in the pair would be one
to the parser).
"""

# Everyday spelling first, the one the directory writes second: 台 is how
# people write 臺 (the directory writes 臺 in every city and in most roads);
# 巿 is the look-alike that old data and slips of the keyboard put for 市;
# 裏 and 裡 are one character. All of them are in CP950, the code page in
# which the library reads an address (a character outside it arrives as "?").
CANDIDATES = (("台", "臺"), ("巿", "市"), ("裏", "裡"))


def respell(name, table):
    """The name as the parser's normalisation leaves it."""
    if name is None:
        return None
    for word_in, word_out in table:
        name = name.replace(word_in, word_out)
    return name


def _units(directory):
    for table in (directory.cities, directory.districts, directory.roads,
                  directory.sections, directory.lanes, directory.alleys):
        yield from table.values()


def _proves(directory, table):
    """Whether every name, written with the table, still names one unit among its siblings."""
    seen = {}
    for unit in _units(directory):
        key = (unit.kind, id(unit.parent), respell(unit.name, table))
        if seen.setdefault(key, unit.name) != unit.name:
            return False
    return True


def character_table(directory):
    """The (WordIn, WordOut) rows of the candidates that the directory proves, in table order."""
    used = "".join(unit.name for unit in _units(directory))
    table = []
    for pair in CANDIDATES:
        if pair[1] in used and _proves(directory, table + [pair]):
            table.append(pair)
    return table
