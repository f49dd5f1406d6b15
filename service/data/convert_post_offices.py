#!/usr/bin/env python3
"""Converts the national post office records into the places file that postcode-service loads by default.

    python3 convert_post_offices.py post_offices.json.gz > post_offices.tsv

The input is the gzip'd JSON array of post offices (province, city, area, name, code, address) taken from
mumuy/data_post (snapshot 2023-07-06, MIT licence; README.md beside this script tells the rest). The output
is one office a line, tab-separated: province, city, county, place, postcode, where the place is the street
address without the province, city and county in front, a blank, and the office's name.

The same input always gives the same bytes. Counts go to stderr.
"""
import gzip
import json
import re
import sys

CLOSED = "（撤销）"

HEADER = """\
# China's post offices and their postcodes, one open office a line: province, city, county, place, postcode.
# Converted by convert_post_offices.py from mumuy/data_post (snapshot 2023-07-06, commit b81b40f7),
# MIT licence: see post_offices.LICENSE. No authority: a postcode here is the code of a post office,
# and one street can have several. Offices marked （暂停） are suspended; their code still serves the area.
"""

# Nationalities named in autonomous divisions; a short form drops them with the 自治 suffix.
NATIONALITIES = (
    "蒙古族", "蒙古", "回族", "藏族", "维吾尔", "苗族", "彝族", "壮族", "布依族", "朝鲜族", "满族", "侗族",
    "瑶族", "白族", "土家族", "哈尼族", "哈萨克族", "哈萨克", "傣族", "黎族", "傈僳族", "佤族", "畲族",
    "拉祜族", "水族", "东乡族", "纳西族", "景颇族", "柯尔克孜", "土族", "达斡尔族", "仫佬族", "羌族",
    "布朗族", "撒拉族", "毛南族", "仡佬族", "锡伯", "普米族", "塔吉克", "怒族", "鄂温克族", "鄂伦春",
    "保安族", "裕固族", "独龙族", "各族",
)
LEVEL_SUFFIXES = ("自治区", "自治州", "自治县", "自治旗", "地区", "省", "市", "区", "县", "旗", "盟")
# A county may still be written with the level it had before (新建县 for 新建区, 偃师市 for 偃师区).
COUNTY_LEVELS = ("区", "县", "市")
BLANKS = re.compile(r"\s+")
NOT_TEXT = re.compile(r"[\x00-\x1f\x7f-\x9f]")
# What stands between the parts of an address: ",运城市,芮城县永乐南路".
SEPARATORS = " ,，、.。:：;；-"
# After a county's short name, this makes it a street named after the county (新城北街, 东城大道).
STREET_AFTER_NAME = re.compile(r"[东西南北中]?大?(?:街|路|道|巷)")
# Where the source lost a character it has '?': such an address says nothing reliable.
LOST_CHARACTER = re.compile(r"[?？]")


def clean(text):
    """One line of text: control characters out, runs of blanks as one, no blanks at the ends."""
    return BLANKS.sub(" ", NOT_TEXT.sub(" ", text)).strip()


def division_forms(name, is_county):
    """How an address may write a division: the forms with a level (东城区, 黔东南州, 富川县, 新建县 for
    新建区) and the short ones without (东城, 黔东南), each two characters at least and the longest first."""
    for suffix in LEVEL_SUFFIXES:
        if name.endswith(suffix) and len(name) > len(suffix):
            stem = name[: -len(suffix)]
            break
    else:
        return [name], []
    if suffix.startswith("自治"):
        trimmed = True
        while trimmed:
            trimmed = False
            for nationality in NATIONALITIES:
                if stem.endswith(nationality) and len(stem) - len(nationality) >= 2:
                    stem = stem[: -len(nationality)]
                    trimmed = True
        levels = [suffix[-1]] if suffix != "自治区" else []
    else:
        levels = list(COUNTY_LEVELS) if is_county else []
    if len(stem) < 2:
        return [name], []
    full = [name] + [stem + level for level in levels if stem + level != name]
    short = [stem] if stem != name else []
    return sorted(full, key=len, reverse=True), short


def strip_divisions(address, divisions):
    """The address without the record's own province, city and county in front. A form with its level
    (东城区) goes wherever it leads; a short one (东城) only where another division follows it, or where it
    ends a run of short forms (北京东城朝内大街) and no street name begins there, since a street may begin
    like a county (新城区, 新城西街).
    Repeated while it takes something off: some addresses say it all twice."""
    levels = [division_forms(name, level == 2) for level, name in enumerate(divisions)]

    def division_at(text, first_level):
        return any(text.startswith(form) for full, short in levels[first_level:] for form in full + short)

    def strip_once(rest):
        took_full = took_short = False
        for level, (full, short) in enumerate(levels):
            rest = rest.lstrip(SEPARATORS)
            form = next((form for form in full if rest.startswith(form)), None)
            if form is not None:
                rest = rest[len(form):]
                took_full = True
                continue
            for form in short:
                after = rest[len(form):].lstrip(SEPARATORS)
                ends_run = (level == len(levels) - 1 and took_short and not took_full and
                            not STREET_AFTER_NAME.match(after))
                if rest.startswith(form) and (division_at(after, level + 1) or ends_run):
                    rest = after
                    took_short = True
                    break
        return rest.lstrip(SEPARATORS)

    rest = address
    while True:
        stripped = strip_once(rest)
        if stripped == rest:
            return rest
        rest = stripped


def place_text(record, divisions):
    # One address carries further '|'-separated fields (remarks, phone, opening hours): the first is it.
    address = clean(record["address"].split("|")[0])
    if LOST_CHARACTER.search(address):
        address = ""
    name = clean(record["name"]).rstrip("?？")
    street = strip_divisions(address, divisions)
    return f"{street} {name}" if street else name


def rank_by_lowest_postcode(rows, key):
    """Each key's rank: by the lowest postcode among its rows, then by the key itself."""
    lowest = {}
    for row in rows:
        k = key(row)
        lowest[k] = min(lowest.get(k, row[4]), row[4])
    return {k: i for i, k in enumerate(sorted(lowest, key=lambda k: (lowest[k], k)))}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: convert_post_offices.py post_offices.json.gz > post_offices.tsv")
    with gzip.open(sys.argv[1], "rt", encoding="utf-8") as f:
        records = json.load(f)

    closed = 0
    open_offices = 0
    rows = set()
    for record in records:
        if CLOSED in record["name"]:
            closed += 1
            continue
        divisions = [clean(record[key]) for key in ("province", "city", "area")]
        code = record["code"].strip()
        if not re.fullmatch(r"[0-9]{6}", code) or not all(divisions):
            sys.exit(f"convert_post_offices.py: unusable record {record!r}")
        rows.add((*divisions, place_text(record, divisions), code))
        open_offices += 1

    # Provinces, cities and counties in the order of their lowest postcode, which keeps neighbours
    # together; within a county by postcode, then place.
    provinces = rank_by_lowest_postcode(rows, lambda r: r[0])
    cities = rank_by_lowest_postcode(rows, lambda r: r[:2])
    counties = rank_by_lowest_postcode(rows, lambda r: r[:3])
    ordered = sorted(rows, key=lambda r: (provinces[r[0]], cities[r[:2]], counties[r[:3]], r[4], r[3]))

    out = sys.stdout.buffer
    out.write(HEADER.encode("utf-8"))
    for row in ordered:
        out.write(("\t".join(row) + "\n").encode("utf-8"))
    print(f"read {len(records)}, closed {closed}, duplicates {open_offices - len(rows)}, written {len(rows)}",
          file=sys.stderr)


if __name__ == "__main__":
    main()
