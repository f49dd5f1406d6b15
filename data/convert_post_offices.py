#!/usr/bin/env python3
"""Converts the national post office records into the files that postcode-service loads.

    python3 convert_post_offices.py post_offices.json.gz DIVISIONS OUTDIR [--reach FILE]

The records are the gzip'd JSON array of post offices (province, city, area, name, code, address) taken from
mumuy/data_post (snapshot 2023-07-06, MIT licence); DIVISIONS is a folder of the national division tables,
one folder per edition named by its year (provinces.csv, cities.csv, areas.csv; the newest also
streets.csv). README.md beside this script tells the rest. Into OUTDIR go:

- post_offices.tsv: one open office a line, tab-separated: province, city, county, place, postcode, filed
  under the divisions of the newest edition; the place is the street address without its divisions in
  front, a blank, and the office's name;
- division_names.tsv: the older and other names of divisions, each with where its offices are filed now;
- towns.tsv: the towns, townships and 街道 of the newest edition with their province, city and county.

With --reach FILE it also writes, for every office, the names a person would type to find it (the newest
names and the record's own, full and short) beside its row, to measure what the names reach.

The same input always gives the same bytes. What was re-filed, and why, goes to stderr.
"""
import argparse
import csv
import gzip
import json
import os
import re
import sys
from collections import Counter, defaultdict

CLOSED = "（撤销）"

HEADER = """\
# China's post offices and their postcodes, one open office a line: province, city, county, place, postcode.
# Converted by convert_post_offices.py from mumuy/data_post (snapshot 2023-07-06, commit b81b40f7),
# MIT licence: see post_offices.LICENSE. Filed under the divisions of the statistics bureau's 2023 table
# (see divisions.LICENSE). No authority: a postcode here is the code of a post office, and one street can
# have several. Offices marked （暂停） are suspended; their code still serves the area.
"""

NAMES_HEADER = """\
# Older and other names of China's divisions, and where the offices of the area they named are filed now:
# name, level (the box it is typed in: province, city or county), province, city, counties (|-separated;
# empty for the whole city; a province's name has neither), and for a county's name typed in another city
# than where its area lies, that city. Made by convert_post_offices.py from the statistics bureau's tables
# 2019-2023 (see divisions.LICENSE), a table of older moves and the names the post office records use.
"""

TOWNS_HEADER = """\
# China's towns, townships and 街道 of the statistics bureau's 2023 table, one a line: province, city,
# county, town. Made by convert_post_offices.py; see divisions.LICENSE.
"""

MUNICIPALITIES = ("11", "12", "31", "50")
# City rows that stand for county-level units directly under their province: each is its own city.
DIRECT_UNITS = ("省直辖县级行政区划", "自治区直辖县级行政区划")

# Moves older than the editions (or that they do not tell): (province, the record's city, its county or
# None for the whole city) -> (the city now, its counties the area lies in now). Where the area lies in
# several counties, the office's address decides among them. Each entry was checked against the addresses
# of the offices it files; the converter counts again which addresses agree.
OLDER_MOVES = {
    # 2019: 莱芜市 became two districts of 济南市.
    ("山东省", "莱芜市", None): ("济南市", ("莱芜区", "钢城区")),
    ("山东省", "莱芜市", "莱城区"): ("济南市", ("莱芜区",)),
    # 2009: 塘沽区, 汉沽区 and 大港区 became 滨海新区.
    ("天津市", "天津市", "大港区"): ("天津市", ("滨海新区",)),
    ("天津市", "天津市", "汉沽区"): ("天津市", ("滨海新区",)),
    ("天津市", "天津市", "塘沽区"): ("天津市", ("滨海新区",)),
    # 2011: 万盛区 became part of 綦江区 (the 万盛经开区 of the addresses).
    ("重庆市", "重庆市", "万盛区"): ("重庆市", ("綦江区",)),
    # 雄安新区 is no division in the tables: its three counties are still 保定市's.
    ("河北省", "雄安新区", None): ("保定市", ("雄县", "容城县", "安新县")),
    # 2016: 邯郸县 was shared out between 邯山区 and 丛台区.
    ("河北省", "邯郸市", "邯郸县"): ("邯郸市", ("邯山区", "丛台区")),
    # 2019: 上饶县 became 广信区.
    ("江西省", "上饶市", "上饶县"): ("上饶市", ("广信区",)),
    # 2015: 林芝地区 became 林芝市, and 林芝县 巴宜区.
    ("西藏自治区", "林芝地区", None): ("林芝市", ()),
    ("西藏自治区", "林芝市", "林芝县"): ("林芝市", ("巴宜区",)),
    # 2017: 临安市 became 临安区.
    ("浙江省", "杭州市", "临安市"): ("杭州市", ("临安区",)),
    # The 深汕 co-operation zone is run by 深圳市, but its towns are 海丰县's in the tables.
    ("广东省", "深圳市", "深汕特别合作区"): ("汕尾市", ("海丰县",)),
    # 烟台's development zone: the office records call it 开发区.
    ("山东省", "烟台市", "开发区"): ("烟台市", ("烟台经济技术开发区",)),
}

# Names people still use that no edition of the tables gives: everyday forms of today's divisions and
# divisions older than the editions. (name, level, province, city now, its counties the name covers now; ()
# for the whole city; a province's name has no city and covers the whole province). An older name covers all of the division it became, not only the offices whose
# address still writes it. The converter checks each against the tables (the city and counties exist) and
# the addresses (the offices whose address names it, filed where it leads or elsewhere).
OTHER_NAMES = (
    ("内蒙", "province", "内蒙古自治区", None, ()),
    ("呼市", "city", "内蒙古自治区", "呼和浩特市", ()),
    ("巴州", "city", "新疆维吾尔自治区", "巴音郭楞蒙古自治州", ()),
    ("伊犁州", "city", "新疆维吾尔自治区", "伊犁哈萨克自治州", ()),
    # 2010: 襄樊市 became 襄阳市; 2007: 思茅市 普洱市; 2001: 通什市 五指山市.
    ("襄樊市", "city", "湖北省", "襄阳市", ()),
    ("思茅市", "city", "云南省", "普洱市", ()),
    ("通什市", "city", "海南省", "五指山市", ()),
    # 2002: 柳州地区 was shared out between 来宾市 and 柳州市.
    ("柳州地区", "city", "广西壮族自治区", "来宾市", ()),
    ("柳州地区", "city", "广西壮族自治区", "柳州市",
     ("柳江区", "柳城县", "鹿寨县", "融安县", "融水苗族自治县", "三江侗族自治县")),
    # 2014: 郧县 became 郧阳区.
    ("郧县", "county", "湖北省", "十堰市", ("郧阳区",)),
    ("科右前旗", "county", "内蒙古自治区", "兴安盟", ("科尔沁右翼前旗",)),
    ("科右中旗", "county", "内蒙古自治区", "兴安盟", ("科尔沁右翼中旗",)),
    ("科左中旗", "county", "内蒙古自治区", "通辽市", ("科尔沁左翼中旗",)),
    ("科左后旗", "county", "内蒙古自治区", "通辽市", ("科尔沁左翼后旗",)),
)

# Nationalities named in autonomous divisions; a short form drops them with the 自治 suffix.
NATIONALITIES = (
    "蒙古族", "蒙古", "回族", "藏族", "维吾尔", "苗族", "彝族", "壮族", "布依族", "朝鲜族", "满族", "侗族",
    "瑶族", "白族", "土家族", "哈尼族", "哈萨克族", "哈萨克", "傣族", "黎族", "傈僳族", "佤族", "畲族",
    "拉祜族", "水族", "东乡族", "纳西族", "景颇族", "柯尔克孜", "土族", "达斡尔族", "仫佬族", "羌族",
    "布朗族", "撒拉族", "毛南族", "仡佬族", "锡伯", "普米族", "塔吉克", "怒族", "鄂温克族", "鄂伦春",
    "保安族", "裕固族", "独龙族", "各族",
)
LEVEL_SUFFIXES = ("自治区", "自治州", "自治县", "自治旗", "地区", "省", "市", "区", "县", "旗", "盟")
# A county may still be written with the level it had before (新建县 for 新建区, 偃师市 for 偃师区), a
# city as the prefecture it was (林芝地区 for 林芝市).
COUNTY_LEVELS = ("区", "县", "市")
CITY_LEVELS = ("市", "地区")
BLANKS = re.compile(r"\s+")
NOT_TEXT = re.compile(r"[\x00-\x1f\x7f-\x9f]")
# What stands between the parts of an address: ",运城市,芮城县永乐南路".
SEPARATORS = " ,，、.。:：;；-"
# After a county's short name, this makes it a street named after the county (新城北街, 东城大道).
STREET_AFTER_NAME = re.compile(r"[东西南北中]?大?(?:街|路|道|巷)")
# A name of two to four characters and its kind (新华大街, 伊化北路, 天生街道): a county's short name in front
# of it is the county (东胜伊化北路).
NAME_THEN_STREET = re.compile(r"[\u4e00-\u9fff]{2,4}?[东西南北中]?大?(?:街|路|道)")
# After a county's short name, these make it the name of something else (元宝山镇, 嘉荫农场, 松山区).
NAME_GOES_ON = "镇乡村街路道巷区县市旗州盟里屯场山湖港河岛"
# Where the source lost a character it has '?': such an address says nothing reliable.
LOST_CHARACTER = re.compile(r"[?？]")
# A phone number that strayed into an address (some are personal mobile numbers): it goes.
PHONE = re.compile(r"(?:联系)?电话[:：]?[0-9-]{7,}|(?<![0-9])1[3-9][0-9]{9}(?![0-9])")
# Where a postcode's other offices decide an office's county, this share of them must agree.
POSTCODE_MAJORITY = 0.75
AREA_MAJORITY = 0.9


def clean(text):
    """One line of text: control characters out, runs of blanks as one, no blanks at the ends."""
    return BLANKS.sub(" ", NOT_TEXT.sub(" ", text)).strip()


def stem_of(name):
    """The name without its level and, for an autonomous division, its nationalities (凉山彝族自治州 ->
    凉山), and the level taken off ('' when none). The stem may be a single character (沙县 -> 沙)."""
    for suffix in LEVEL_SUFFIXES:
        if name.endswith(suffix) and len(name) > len(suffix):
            stem = name[: -len(suffix)]
            break
    else:
        return name, ""
    if suffix.startswith("自治"):
        trimmed = True
        while trimmed:
            trimmed = False
            for nationality in NATIONALITIES:
                if stem.endswith(nationality) and len(stem) - len(nationality) >= 2:
                    stem = stem[: -len(nationality)]
                    trimmed = True
    return stem, suffix


def short_name(name):
    """What a person types for a division: 凉山彝族自治州 -> 凉山, 东城区 -> 东城, 北京市 -> 北京; a name
    whose stem would be one character stays whole (沙县)."""
    stem, _ = stem_of(name)
    return stem if len(stem) >= 2 else name


def division_forms(name, level):
    """How an address may write a division of a level (0 province, 1 city, 2 county): the forms with a
    level (东城区, 黔东南州, 富川县, 新建县 for 新建区, 林芝地区 for 林芝市) and the short ones without
    (东城, 黔东南), each two characters at least and the longest first."""
    stem, suffix = stem_of(name)
    if not suffix or len(stem) < 2:
        return [name], []
    if suffix.startswith("自治"):
        levels = [suffix[-1]] if suffix != "自治区" else []
    elif level == 2:
        levels = list(COUNTY_LEVELS)
    elif level == 1 and suffix == "市":
        levels = list(CITY_LEVELS)
    else:
        levels = []
    full = [name] + [stem + lv for lv in levels if stem + lv != name]
    short = [stem] if stem != name else []
    return sorted(full, key=len, reverse=True), short


def forms_of_names(names, level):
    """The forms of several names of one division, full and short, each once, the longest first."""
    full, short = [], []
    for name in names:
        f, s = division_forms(name, level)
        full += [x for x in f if x not in full]
        short += [x for x in s if x not in short]
    return sorted(full, key=len, reverse=True), sorted(short, key=len, reverse=True)


def strip_divisions(address, levels, towns=()):
    """The address without the office's own province, city and county in front; levels holds each one's
    (full forms, short forms), towns the county's towns. A form with its level (东城区) goes wherever it
    leads; a short one (东城) only where another division follows it, where it ends a run of short forms
    (北京东城朝内大街) and no street name begins there, since a street may begin like a county (新城区,
    新城西街), or where the county's short name stands before one of its towns or a street of its own
    name (东城东华门街道, 东胜伊化北路), not before a town or street named after it (元宝山镇, 新城西街).
    Repeated while it takes something off: some addresses say it all twice."""

    def division_at(text, first_level):
        return any(text.startswith(form) for full, short in levels[first_level:] for form in full + short)

    def county_before(form, after):
        if any((form + after).startswith(town) for town in towns):
            return False
        if any(after.startswith(town) for town in towns):
            return True
        return (after[:1] not in NAME_GOES_ON and not STREET_AFTER_NAME.match(after)
                and NAME_THEN_STREET.match(after) is not None)

    def strip_once(rest):
        took_full = took_short = False
        for level, (full, short) in enumerate(levels):
            rest = rest.lstrip(SEPARATORS)
            form = next((form for form in full if rest.startswith(form)), None)
            if form is not None:
                rest = rest[len(form):]
                took_full = True
                continue
            last = level == len(levels) - 1
            for form in short:
                if not rest.startswith(form):
                    continue
                after = rest[len(form):].lstrip(SEPARATORS)
                ends_run = last and took_short and not took_full and not STREET_AFTER_NAME.match(after)
                if division_at(after, level + 1) or ends_run or (last and county_before(form, after)):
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


def address_of(record):
    """The record's address as one clean line, or '' where the source lost characters of it."""
    # One address carries further '|'-separated fields (remarks, phone, opening hours): the first is it.
    address = clean(PHONE.sub(" ", record["address"].split("|")[0]))
    return "" if LOST_CHARACTER.search(address) else address


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f))


class Edition:
    """One edition of the division tables, its counties named as the files name them: the municipality's
    counties under the municipality, a county-level unit under its province as its own city."""

    def __init__(self, folder, year):
        self.year = year
        provinces = {row["code"]: row["name"] for row in read_csv(os.path.join(folder, "provinces.csv"))}
        cities = {row["code"]: row["name"] for row in read_csv(os.path.join(folder, "cities.csv"))}
        self.counties = {}  # code -> (province, city, county)
        for row in read_csv(os.path.join(folder, "areas.csv")):
            self.counties[row["code"]] = self.place(provinces[row["provinceCode"]], row["provinceCode"],
                                                    cities[row["cityCode"]], row["name"])
        self.towns = []
        streets = os.path.join(folder, "streets.csv")
        if os.path.exists(streets):
            for row in read_csv(streets):
                county = self.counties[row["areaCode"]]
                self.towns.append((row["code"], *county, row["name"]))
        self.provinces = set(provinces.values())

    @staticmethod
    def place(province, province_code, city, county):
        if province_code in MUNICIPALITIES:
            return province, province, county
        if city in DIRECT_UNITS:
            return province, county, county
        return province, city, county


class Today:
    """The newest edition: its divisions, their older names and where each older unit went."""

    def __init__(self, editions):
        newest = editions[-1]
        self.year = newest.year
        self.provinces = newest.provinces
        self.code_of = {}
        self.counties = defaultdict(list)  # (province, city) -> counties, in the order of their codes
        for code, (province, city, county) in sorted(newest.counties.items()):
            self.counties[(province, city)].append(county)
            self.code_of[(province, city, county)] = code
        self.places = set(self.code_of)
        self.cities = defaultdict(list)
        for province, city in self.counties:
            if city not in self.cities[province]:
                self.cities[province].append(city)
        self.direct_units = {(p, c) for p, c in self.counties if self.counties[(p, c)] == [c]}
        self.towns = newest.towns
        self.towns_by_city = defaultdict(lambda: defaultdict(set))
        self.towns_by_county = defaultdict(set)
        for _, province, city, county, town in self.towns:
            self.towns_by_city[(province, city)][town].add(county)
            self.towns_by_county[(province, city, county)].add(town)
        # (province, city, county) of an older edition -> (reason, city now, counties now)
        self.older = {}
        for edition in editions[:-1]:
            for code, place in sorted(edition.counties.items()):
                if place not in self.places:
                    self.older[place] = (edition.year,) + self.went_to(code, place, newest)

    def went_to(self, code, place, newest):
        """Where an older unit lies now, as the tables tell it: (reason, city, counties), counties empty
        where the tables tell nothing."""
        province, city, county = place
        if code in newest.counties and newest.counties[code][0] == province:
            _, now_city, now_county = newest.counties[code]
            return "renamed", now_city, (now_county,)
        same_name = [c for p, c, a in self.places if p == province and a == county]
        if len(same_name) == 1:
            return "moved", same_name[0], (county,)
        level_changed = self.level_variant(province, city, county)
        if level_changed:
            return "level changed", city, (level_changed,)
        return "gone", city, ()

    def level_variant(self, province, city, county):
        """The county of the city now that is the same name at another level (繁昌县 -> 繁昌区, 沙县 ->
        沙县区), or written short (大柴旦 -> 大柴旦行政委员会, 塔什库尔干县 -> 塔什库尔干塔吉克自治县)."""
        if county == city:
            return None
        stem, _ = stem_of(county)

        def same(other):
            other_stem, _ = stem_of(other)
            if len(stem) == 1:  # 横县 -> 横州市, 任县 -> 任泽区
                return other.startswith(county) or (len(other_stem) == 2 and other_stem[0] == stem)
            return other_stem == stem or other.startswith(county)

        found = [c for c in self.counties.get((province, city), ()) if same(c)]
        return found[0] if len(found) == 1 else None


class Locator:
    """Which county of a city an address names: a county's name in any form, an older name of it, or one
    of its towns."""

    def __init__(self, today, older_names, older_city_names):
        self.today = today
        self.older_names = older_names  # (province, city) -> {older county name: counties now}
        self.older_city_names = older_city_names  # (province, city) -> older names of the city

    def city_levels(self, province, city):
        """The forms of the province and the city, to take off the front of an address."""
        return [forms_of_names([province], 0),
                forms_of_names([city] + self.older_city_names.get((province, city), []), 1)]

    def county_forms(self, province, city, candidates):
        # A county written as a city (莱芜市 for 莱芜区) is the city's own name where the city has it.
        city_forms = set(self.city_levels(province, city)[1][0])
        forms = []
        for county in candidates:
            full, _ = division_forms(county, 2)
            forms += [(form, (county,)) for form in full if form not in city_forms]
        for name, counties in self.older_names.get((province, city), {}).items():
            inside = tuple(c for c in counties if c in candidates)
            if inside:
                forms.append((name, inside))
        return forms

    def locate(self, province, city, candidates, texts):
        """The one county of the candidates that the texts (address, then office name) name, and how
        ('county' or 'town'), or (None, None)."""
        candidates = tuple(candidates)
        levels = self.city_levels(province, city)
        texts = [strip_divisions(text, levels) for text in texts]
        forms = self.county_forms(province, city, candidates)
        for text in texts:
            hits = []
            for form, counties in forms:
                at = text.find(form)
                if at >= 0:
                    hits.append((at, -len(form), counties))
            if hits:
                hits.sort()
                counties = hits[0][2]
                if len(counties) == 1:
                    return counties[0], "county"
                candidates = counties
        towns = self.today.towns_by_city.get((province, city), {})
        for text in texts:
            hits = []
            for town, counties in towns.items():
                if len(counties) == 1 and len(town) >= 3 and next(iter(counties)) in candidates:
                    at = text.find(town)
                    if at >= 0:
                        hits.append((at, -len(town), next(iter(counties))))
            if hits:
                hits.sort()
                return hits[0][2], "town"
        return None, None


class Filing:
    """Files each office under the newest edition's divisions, and keeps count of why."""

    def __init__(self, today):
        self.today = today
        self.reasons = Counter()
        self.examples = defaultdict(list)
        self.unplaced = Counter()
        self.table_checks = defaultdict(Counter)
        self.gone_votes = {}
        self.other_county_front = 0
        self.older_names = defaultdict(dict)
        self.older_city_names = defaultdict(list)
        for (province, city, county), (now_city, counties) in OLDER_MOVES.items():
            if county is None:
                self.older_city_names[(province, now_city)].append(city)
            elif counties:
                self.older_names[(province, now_city)][county] = counties
        self.locator = Locator(today, self.older_names, self.older_city_names)
        self.note_older_names()

    def note_older_names(self):
        for (province, city, county), (_, _, now_city, counties) in self.today.older.items():
            if counties:
                self.older_names[(province, now_city)][county] = counties

    def resolve_gone(self, offices):
        """Where the units gone from the tables went, as the addresses tell: the counties their own offices'
        addresses name, and the counties now of the offices whose addresses name them."""
        today = self.today
        gone = {place: older for place, older in today.older.items() if not older[3]}
        votes = defaultdict(Counter)
        for record, address in offices:
            place = (record["province"], record["city"], record["area"])
            if place in gone:
                year, _, city, _ = gone[place]
                county, _ = self.locator.locate(place[0], city, today.counties.get((place[0], city), ()),
                                                [address, record["name"]])
                if county:
                    votes[place][county] += 1
            elif place in today.places:
                for (province, city, name) in gone:
                    if province == place[0] and city == place[1] and name in address:
                        votes[(province, city, name)][place[2]] += 1
        for place, (year, _, city, _) in gone.items():
            if votes[place]:
                counties = tuple(c for c in today.counties.get((place[0], city), ()) if c in votes[place])
                today.older[place] = (year, "gone", city, counties)
                self.gone_votes[place] = votes[place]
        self.note_older_names()

    def count(self, reason, record, place):
        self.reasons[reason] += 1
        example = f"{record['city']} {record['area']} -> {place[1]} {place[2]}"
        if len(self.examples[reason]) < 3 and example not in self.examples[reason]:
            self.examples[reason].append(example)

    def file(self, record, address, by_postcode):
        """The office's (province, city, county) now and the reason, or None when it cannot be placed."""
        province, city, county = record["province"], record["city"], record["area"]
        today = self.today
        if province not in today.provinces:
            return None, "province unknown"
        if (province, city, county) in today.places:
            return (province, city, county), "already"
        texts = [address, clean(record["name"])]

        older = today.older.get((province, city, county))
        if older and older[3]:
            _, reason, now_city, counties = older
            return self.among(province, now_city, counties, texts, f"tables: {reason}", by_postcode)

        move = OLDER_MOVES.get((province, city, county)) or OLDER_MOVES.get((province, city, None))
        if move:
            now_city, counties = move
            key = (province, city, county) if (province, city, county) in OLDER_MOVES else (province, city, None)
            if county in counties:
                counties = (county,)
            elif not counties:
                counties = tuple(today.counties.get((province, now_city), ()))
            if not counties:
                return None, "older move to a city the tables do not have"
            place, reason = self.among(province, now_city, counties, texts, "older move", by_postcode)
            if place:
                self.check_move(key, province, now_city, counties, place, texts)
            return place, reason

        if (province, county) in today.direct_units:
            return (province, county, county), "unit under its province"

        if (province, city) in today.counties:
            variant = today.level_variant(province, city, county)
            if variant:
                return (province, city, variant), "older level or short name"
            counties = today.counties[(province, city)]
            return self.among(province, city, counties, texts, "address", by_postcode)
        return None, "city unknown"

    def among(self, province, city, counties, texts, reason, by_postcode=None):
        """The office's county among the counties its old unit went to: the only one, else the one the
        address names, else the one where the postcode's other offices are."""
        if len(counties) == 1:
            return (province, city, counties[0]), reason
        county, how = self.locator.locate(province, city, counties, texts)
        if county:
            return (province, city, county), f"{reason}, by the {how} the address names"
        if by_postcode:
            county = by_postcode(province, city, counties)
            if county:
                return (province, city, county), f"{reason}, by its postcode's other offices"
        return None, f"{reason}: no county named"

    def count_other_county(self, place, street):
        """Counts the places that begin with another county of the office's city: they stay where the
        record files them (see README.md)."""
        province, city, county = place
        others = [form for other in self.today.counties.get((province, city), ()) if other != county
                  for form in division_forms(other, 2)[0]]
        others += [name for name, counties in self.older_names.get((province, city), {}).items()
                   if county not in counties]
        if any(street.startswith(form) for form in others):
            self.other_county_front += 1

    def check_named_moves(self, place, address):
        """Counts, for each table entry, the offices whose addresses name its older unit: filed in one
        of the counties the entry leads to, or elsewhere."""
        for key, (now_city, counties) in OLDER_MOVES.items():
            name = key[2] or key[1]
            if key[0] == place[0] and now_city == place[1] and name in address:
                inside = not counties or place[2] in counties
                self.table_checks[key]["address names it, filed there" if inside
                                       else "address names it, filed in " + place[2]] += 1

    def check_other_names(self, place, address):
        """Counts, for each everyday or older name, the offices whose addresses name it: filed where it
        leads, or elsewhere in its province."""
        for name, level, province, city, counties in OTHER_NAMES:
            # A province's name is looked for in every address: one elsewhere would tell it is no
            # name of that province alone.
            if (level != "province" and place[0] != province) or name not in address:
                continue
            inside = place[0] == province and (level == "province" or place[1] == city) and (
                not counties or place[2] in counties)
            key = ("other name", name, city)
            self.table_checks[key]["address names it, filed there" if inside
                                   else "address names it, filed in " + place[1] + place[2]] += 1

    def check_move(self, key, province, city, counties, place, texts):
        """Counts, for a table entry, whether the office's address agrees with where it was filed."""
        everywhere = self.today.counties.get((province, city), ())
        county, _ = self.locator.locate(province, city, everywhere, texts)
        if county is None:
            self.table_checks[key]["silent"] += 1
        elif county == place[2] or county in counties:
            self.table_checks[key]["agrees"] += 1
        else:
            self.table_checks[key]["names " + county] += 1


def rank_by_lowest_postcode(rows, key):
    """Each key's rank: by the lowest postcode among its rows, then by the key itself."""
    lowest = {}
    for row in rows:
        k = key(row)
        lowest[k] = min(lowest.get(k, row[4]), row[4])
    return {k: i for i, k in enumerate(sorted(lowest, key=lambda k: (lowest[k], k)))}


def names_of_place(today, place, record_names):
    """Every name of the office's divisions an address may begin with, level by level: the newest, the
    record's own and the older names that lead there."""
    province, city, county = place
    names = [[province, record_names[0]], [city, record_names[1]], [county, record_names[2]]]
    if city == province:  # a municipality: the record's city is its own name, no city of its own
        names[1] = [city]
    for (p, c, a), (_, _, now_city, counties) in today.older.items():
        if p == province and now_city == city and county in counties:
            names[2].append(a)
    for (p, c, a), (now_city, counties) in OLDER_MOVES.items():
        if p == province and now_city == city:
            if a is None:
                names[1].append(c)
            elif county in counties:
                names[2].append(a)
    return [forms_of_names(dict.fromkeys(n), level) for level, n in enumerate(names)]


def convert(records, editions, log=sys.stderr):
    """The rows of post_offices.tsv, the lines of division_names.tsv and the reach lines, with counts."""
    today = Today(editions)
    filing = Filing(today)

    closed = 0
    offices = []
    for record in records:
        if CLOSED in record["name"]:
            closed += 1
            continue
        record = {key: clean(value) for key, value in record.items()}
        if not re.fullmatch(r"[0-9]{6}", record["code"]) or not all(
                record[key] for key in ("province", "city", "area")):
            sys.exit(f"convert_post_offices.py: unusable record {record!r}")
        offices.append((record, address_of(record)))

    filing.resolve_gone(offices)
    # First the offices whose own names place them; their postcodes then place others.
    placed = {}
    by_code = defaultdict(Counter)
    for i, (record, address) in enumerate(offices):
        place, reason = filing.file(record, address, None)
        if place:
            placed[i] = (place, reason)
            by_code[record["code"]][place] += 1

    by_area = defaultdict(Counter)
    for code, votes in by_code.items():
        by_area[code[:4]].update(votes)

    def by_postcode_of(code):
        """The county of the city where most of the postcode's other offices are, of two at least; else
        where nearly all offices of its postal area (the first four digits) are."""
        def decide(province, city, counties):
            for votes, least, share in ((by_code[code], 2, POSTCODE_MAJORITY),
                                        (by_area[code[:4]], 5, AREA_MAJORITY)):
                votes = {p: n for p, n in votes.items() if p[0] == province and p[1] == city}
                total = sum(votes.values())
                if total:
                    best, n = max(votes.items(), key=lambda item: (item[1], item[0]))
                    if n >= least and n / total >= share and best[2] in counties:
                        return best[2]
            return None
        return decide

    rows = {}
    reach = []
    # (name, level, province, city) -> offices by county, None for the whole city
    moved_names = defaultdict(Counter)
    for i, (record, address) in enumerate(offices):
        if i in placed:
            place, reason = placed[i]
        else:
            place, reason = filing.file(record, address, by_postcode_of(record["code"]))
        record_names = (record["province"], record["city"], record["area"])
        if place is None:
            filing.unplaced[(record_names, reason)] += 1
            place = record_names
            reason = "not placed"
        elif reason != "already":
            filing.count(reason, record, place)
        levels = names_of_place(today, place, record_names)
        street = strip_divisions(address, levels, today.towns_by_county.get(place, ()))
        name = record["name"].rstrip("?？")
        row = (*place, f"{street} {name}" if street else name, record["code"])
        if row in rows:
            continue
        rows[row] = (record_names, reason, address, street)
        filing.check_named_moves(place, address)
        filing.check_other_names(place, address)
        filing.count_other_county(place, street)
        if reason != "not placed":
            note_other_names(today, moved_names, record_names, place)

    ordered = order(rows)
    report(filing, log, len(records), closed, len(offices) - len(rows), len(rows))
    print(f"places that begin with another county of their city, kept where filed: "
          f"{filing.other_county_front}", file=log)
    filed = {row[:3] for row in ordered}
    empty = [place for place in sorted(today.places, key=today.code_of.get) if place not in filed]
    print(f"counties of {today.year} with no office: {len(empty)}", file=log)
    for place in empty:
        print(f"  {today.code_of[place]} {' '.join(place)}", file=log)
    names = name_lines(today, moved_names, Counter(row[:3] for row in ordered))
    for row in ordered:
        record_names = rows[row][0]
        reach.append(("2023-full", *row[:3], row))
        reach.append(("2023-short", *(short_name(n) for n in row[:3]), row))
        reach.append(("record-full", *record_names, row))
        reach.append(("record-short", *(short_name(n) for n in record_names), row))
    return today, filing, ordered, rows, names, reach


def note_other_names(today, moved_names, record_names, place):
    """The record's names that are not the names of the divisions it is filed under now, with where."""
    province, city, county = place
    r_province, r_city, r_county = record_names
    if r_city != city and not (r_city == province == city):
        moved_names[(r_city, "city", province, city)][county] += 1
    if r_county != county:
        if r_county == r_city == city:
            moved_names[(r_county, "county", province, city)][None] += 1
        elif r_county == r_city:  # the whole of an older city: where its area lies now
            move = OLDER_MOVES.get((r_province, r_city, None))
            moved_names[(r_county, "county", province, city)].update(move[1] if move else (county,))
        else:
            moved_names[(r_county, "county", province, city)][county] += 1


def name_lines(today, moved_names, filed):
    """division_names.tsv's lines: the older units of the tables, the table of older moves, and the
    record's own other names; none that is the name of a county of the city it leads to (which the
    division itself answers for), and none that the records give a few offices of another city, as
    武汉市 for one of 仙桃市's: that city's name would list them all. Where the records file most offices
    of a county under another city (五家渠市's under 昌吉回族自治州, whose area holds it), it stays. A unit
    of one city filed in another's counties (深汕特别合作区 of 深圳市, in 汕尾市 海丰县) is also typed in
    the city it belongs to: its line names that city sixth."""
    # (name, level, province, city, the city it is typed in when another) -> counties, None for the whole city
    lines = defaultdict(set)

    def add(name, level, province, city, counties, typed_in=""):
        if level == "city" and name == city:
            return
        if level == "county" and name in today.counties.get((province, city), ()):
            return
        key = (name, level, province, city or "", typed_in)
        lines[key] |= set(counties) if counties else {None}

    for (province, city, county), (_, _, now_city, counties) in today.older.items():
        if counties:
            add(county, "county", province, now_city, counties)
    for (province, city, county), (now_city, counties) in OLDER_MOVES.items():
        known = today.counties.get((province, now_city))
        if known is None or not set(counties) <= set(known):
            continue  # tables without that city (or county): nothing to lead to
        if county is None:
            add(city, "city", province, now_city, counties)
        else:
            add(county, "county", province, now_city, counties)
            if city != now_city and counties and city in today.cities.get(province, ()):
                add(county, "county", province, now_city, counties, typed_in=city)
    for name, level, province, city, counties in OTHER_NAMES:
        if level == "province":
            if province in today.cities:
                add(name, level, province, None, ())
            continue
        known = today.counties.get((province, city))
        if known is None or not set(counties) <= set(known):
            continue  # tables without that city (or county): nothing to lead to
        add(name, level, province, city, counties)
    for (name, level, province, city), offices in sorted(moved_names.items()):
        if level == "city" and name in today.cities.get(province, ()):
            offices = {c: n for c, n in offices.items() if n * 2 >= filed[(province, city, c)]}
            if not offices:
                continue
        counties = [c for c in offices if c is not None] if None not in offices else ()
        # A record's short or clipped name (大柴旦) already begins the name it stands for.
        if len(counties) == 1 and counties[0].startswith(name) and level == "county":
            continue
        add(name, level, province, city, counties)

    result = []
    for (name, level, province, city, typed_in), counties in sorted(lines.items()):
        every = today.counties.get((province, city), [])
        if None in counties or set(counties) >= set(every):
            listed = ""
        else:
            listed = "|".join(c for c in every if c in counties)
        result.append((name, level, province, city, listed) + ((typed_in,) if typed_in else ()))
    return result


def order(rows):
    """Provinces, cities and counties in the order of their lowest postcode, which keeps neighbours
    together; within a county by postcode, then place."""
    provinces = rank_by_lowest_postcode(rows, lambda r: r[0])
    cities = rank_by_lowest_postcode(rows, lambda r: r[:2])
    counties = rank_by_lowest_postcode(rows, lambda r: r[:3])
    return sorted(rows, key=lambda r: (provinces[r[0]], cities[r[:2]], counties[r[:3]], r[4], r[3]))


def report(filing, log, read, closed, duplicates, written):
    print(f"read {read}, closed {closed}, duplicates {duplicates}, written {written}", file=log)
    print("re-filed, by reason:", file=log)
    for reason, n in sorted(filing.reasons.items(), key=lambda item: (-item[1], item[0])):
        print(f"  {n:5d} {reason}  (e.g. {'; '.join(filing.examples[reason])})", file=log)
    print("older moves and other names, checked against the offices' addresses:", file=log)
    for key, checks in sorted(filing.table_checks.items(), key=lambda item: str(item[0])):
        print(f"  {' '.join(k for k in key if k)}: " +
              ", ".join(f"{what} {n}" for what, n in sorted(checks.items())), file=log)
    print("units gone from the tables, by the counties their offices' addresses lead to:", file=log)
    for (province, city, county), votes in sorted(filing.gone_votes.items()):
        year = filing.today.older[(province, city, county)][0]
        print(f"  {province} {city} {county} (last in {year}): " +
              ", ".join(f"{c} {n}" for c, n in sorted(votes.items())), file=log)
    print(f"not placed: {sum(filing.unplaced.values())}", file=log)
    for (names, reason), n in sorted(filing.unplaced.items()):
        print(f"  {n:5d} {' '.join(names)} ({reason})", file=log)


def write_lines(path, header, lines):
    with open(path, "wb") as f:
        f.write(header.encode("utf-8"))
        for line in lines:
            f.write(("\t".join(line) + "\n").encode("utf-8"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("records", help="post_offices.json.gz")
    parser.add_argument("divisions", help="folder of the division tables, one folder per edition")
    parser.add_argument("outdir", help="where post_offices.tsv, division_names.tsv and towns.tsv go")
    parser.add_argument("--reach", metavar="FILE", help="also write the names that reach each office")
    args = parser.parse_args()

    with gzip.open(args.records, "rt", encoding="utf-8") as f:
        records = json.load(f)
    years = sorted(y for y in os.listdir(args.divisions) if re.fullmatch(r"[0-9]{4}", y))
    if not years:
        sys.exit(f"convert_post_offices.py: no editions in {args.divisions}")
    editions = [Edition(os.path.join(args.divisions, y), y) for y in years]

    today, _, ordered, _, names, reach = convert(records, editions)
    write_lines(os.path.join(args.outdir, "post_offices.tsv"), HEADER, ordered)
    write_lines(os.path.join(args.outdir, "division_names.tsv"), NAMES_HEADER, names)
    write_lines(os.path.join(args.outdir, "towns.tsv"), TOWNS_HEADER,
                (town[1:] for town in sorted(today.towns)))
    if args.reach:
        write_lines(args.reach, "", ((kind, p, c, a, *row) for kind, p, c, a, row in reach))


if __name__ == "__main__":
    main()
