#!/usr/bin/env python3
"""The converter's decisions on a small fixture: where each office is filed and why, what it cannot place,
what it cuts from the place texts, the older names it writes, and the files it makes, byte for byte alike
on every run."""
import gzip
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERTER = os.path.join(HERE, "..", "data", "convert_post_offices.py")
FIXTURE = os.path.join(HERE, "fixtures", "converter")
DIVISIONS = os.path.join(FIXTURE, "divisions")
sys.path.insert(0, os.path.dirname(CONVERTER))

import convert_post_offices as converter  # noqa: E402


def records():
    with open(os.path.join(FIXTURE, "records.json"), encoding="utf-8") as f:
        return json.load(f)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def editions():
    return [converter.Edition(os.path.join(DIVISIONS, year), year) for year in ("2021", "2022", "2023")]


class Decisions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        log = io.StringIO()
        _, _, cls.rows, cls.how, cls.names, cls.reach = converter.convert(records(), editions(), log)
        cls.log = log.getvalue()
        cls.by_office = {row[3].split(" ")[-1]: row for row in cls.rows}

    def test_each_office_is_filed_under_its_2023_division_for_its_reason(self):
        cases = [
            # office, where it is filed now, why
            ("泉城路邮政支局", ("山东省", "济南市", "历下区"), "already"),
            ("中兴邮政所", ("河北省", "邢台市", "信都区"), "tables: renamed"),  # 桥西区, same code
            ("钟楼南路邮政支局", ("山东省", "烟台市", "蓬莱区"), "tables: level changed"),  # 蓬莱市
            # 长岛县 is gone from the 2022 table; its office's address names a town of 蓬莱区.
            ("砣矶邮政支局", ("山东省", "烟台市", "蓬莱区"), "tables: gone"),
            # 邢台县 went to two districts: its office's town is 襄都区's.
            ("东郭村邮政所", ("河北省", "邢台市", "襄都区"), "tables: gone, by the town the address names"),
            ("凤城大街邮政支局", ("山东省", "济南市", "莱芜区"), "older move"),  # 莱芜市 莱城区
            ("艾山邮政支局", ("山东省", "济南市", "钢城区"), "older move"),
            # 莱芜市 in the county column: the address decides between 莱芜区 and 钢城区.
            ("学苑邮政所", ("山东省", "济南市", "钢城区"), "older move, by the county the address names"),
            ("胜利邮政支局", ("天津市", "天津市", "滨海新区"), "older move"),  # 大港区
            ("沁园邮政支局", ("河南省", "济源市", "济源市"), "unit under its province"),
            ("天坛邮政所", ("河南省", "济源市", "济源市"), "unit under its province"),  # under 郑州市
            ("人民北路邮政支局", ("新疆维吾尔自治区", "五家渠市", "五家渠市"), "unit under its province"),
            # 杭州市 in the county column: the older 临安市 the address names, or its town.
            ("锦城邮政支局", ("浙江省", "杭州市", "临安区"), "address, by the county the address names"),
            ("西墅邮政支局", ("浙江省", "杭州市", "临安区"), "address, by the town the address names"),
            # The address names another county of the city: the office stays where the record has it.
            ("河坊街邮政所", ("浙江省", "杭州市", "上城区"), "already"),
        ]
        for office, place, reason in cases:
            with self.subTest(office=office):
                row = self.by_office[office]
                self.assertEqual(row[:3], place)
                self.assertEqual(self.how[row][1], reason)

    def test_an_office_that_cannot_be_placed_keeps_its_record_names_and_is_reported(self):
        row = self.by_office["城站邮政所"]
        self.assertEqual(row[:3], ("浙江省", "杭州市", "杭州市"))
        self.assertEqual(self.how[row][1], "not placed")
        self.assertIn("not placed: 1\n      1 浙江省 杭州市 杭州市 (address: no county named)", self.log)

    def test_the_report_counts_by_reason_and_checks_the_older_moves(self):
        for line in ("read 24, closed 1, duplicates 1, written 22",
                     "      3 older move  (e.g. 莱芜市 莱城区 -> 济南市 莱芜区",
                     "      1 tables: renamed  (e.g. 邢台市 桥西区 -> 邢台市 信都区)",
                     "  山东省 莱芜市: address names it, filed there 3, agrees 2",
                     "places that begin with another county of their city, kept where filed: 1",
                     "counties of 2023 with no office: 3\n  120101 天津市 天津市 和平区\n  130505 河北省 邢台市 任泽区\n"
                     "  652301 新疆维吾尔自治区 昌吉回族自治州 昌吉市"):
            with self.subTest(line=line):
                self.assertIn(line, self.log)

    def test_place_texts_lose_the_divisions_in_front_but_not_names_that_begin_alike(self):
        cases = [
            ("泉城路邮政支局", "泉城路1号"),  # 山东省济南市历下区, and its duplicate without the province
            ("会宁邮政支局", "会宁镇会宁村"),  # 邢台县, an older name of the office's 信都区
            ("中兴邮政所", "中兴西大街3号"),  # 邢台市桥西区: the renamed district
            ("钟楼南路邮政支局", "钟楼南路52号"),  # 蓬莱市, the district as the city it was
            ("锦城邮政支局", "锦城街道钱王街427号"),  # 浙江省临安市
            ("向阳邮政所", "向阳街道海港路2号"),  # 芝罘, short, before a street-like name
            ("砣矶邮政支局", "砣矶镇北村"),  # 蓬莱, short, before one of its towns
            ("芝罘西路邮政所", "芝罘西路1号"),  # a street named after the county stays whole
            ("河坊街邮政所", "临安区河坊街9号"),  # another county of the city stays
            ("胜利邮政支局", "大港街育秀街118号"),
        ]
        for office, street in cases:
            with self.subTest(office=office):
                self.assertEqual(self.by_office[office][3], f"{street} {office}")

    def test_closed_offices_and_duplicates_are_left_out(self):
        offices = [row[3] for row in self.rows]
        self.assertNotIn("旧城邮政所（撤销）", " ".join(offices))
        self.assertEqual(offices.count("泉城路1号 泉城路邮政支局"), 1)

    def test_older_names_lead_to_where_their_offices_are_now(self):
        self.assertEqual(self.names, [
            ("临安市", "county", "浙江省", "杭州市", "临安区"),  # table of older moves
            ("任县", "county", "河北省", "邢台市", "任泽区"),  # tables: level changed, no office
            ("塘沽区", "county", "天津市", "天津市", "滨海新区"),
            ("大港区", "county", "天津市", "天津市", "滨海新区"),
            # The records file all of 五家渠市 under this other city; 郑州市, which they give one of
            # 济源市's three offices, is not listed: it would list all of them under 郑州.
            ("昌吉回族自治州", "city", "新疆维吾尔自治区", "五家渠市", ""),
            ("杭州市", "county", "浙江省", "杭州市", ""),  # a record's city as county: the whole city
            ("桥东区", "county", "河北省", "邢台市", "襄都区"),  # tables: renamed
            ("桥西区", "county", "河北省", "邢台市", "信都区"),
            ("汉沽区", "county", "天津市", "天津市", "滨海新区"),
            ("河南省", "city", "河南省", "济源市", ""),  # a record's province as city
            ("莱城区", "county", "山东省", "济南市", "莱芜区"),
            ("莱芜市", "city", "山东省", "济南市", "莱芜区|钢城区"),
            ("莱芜市", "county", "山东省", "济南市", "莱芜区|钢城区"),
            ("蓬莱市", "county", "山东省", "烟台市", "蓬莱区"),
            # gone: where its own office's town and another office's address lead
            ("邢台县", "county", "河北省", "邢台市", "襄都区|信都区"),
            ("长岛县", "county", "山东省", "烟台市", "蓬莱区"),
        ])

    def test_reach_lines_type_each_office_by_its_2023_and_its_record_names(self):
        row = self.by_office["凤城大街邮政支局"]
        lines = [line[:4] for line in self.reach if line[4] == row]
        self.assertEqual(lines, [("2023-full", "山东省", "济南市", "莱芜区"),
                                 ("2023-short", "山东", "济南", "莱芜"),
                                 ("record-full", "山东省", "莱芜市", "莱城区"),
                                 ("record-short", "山东", "莱芜", "莱城")])
        self.assertEqual(len(self.reach), 4 * len(self.rows))


class OtherNames(unittest.TestCase):
    """Everyday and older names from the converter's own table: written where the newest tables hold what
    they lead to, and checked against the addresses that name them."""

    TABLE = (
        ("泉城", "city", "山东省", "济南市", ()),
        ("芝罘", "county", "山东省", "烟台市", ("蓬莱区",)),
        ("呼市", "city", "内蒙古自治区", "呼和浩特市", ()),  # a city the fixture's tables lack
        ("鲁", "province", "山东省", None, ()),
        ("内蒙", "province", "内蒙古自治区", None, ()),  # a province the fixture's tables lack
    )
    # A unit of one city filed in another city's county, as 深圳市's 深汕特别合作区 in 汕尾市 海丰县.
    MOVES = {("山东省", "济南市", "合作区"): ("烟台市", ("蓬莱区",))}

    @classmethod
    def setUpClass(cls):
        log = io.StringIO()
        table, moves = converter.OTHER_NAMES, converter.OLDER_MOVES
        converter.OTHER_NAMES = cls.TABLE
        converter.OLDER_MOVES = {**moves, **cls.MOVES}
        try:
            _, _, _, _, cls.names, _ = converter.convert(records(), editions(), log)
        finally:
            converter.OTHER_NAMES, converter.OLDER_MOVES = table, moves
        cls.log = log.getvalue()

    def test_a_name_leads_to_the_division_of_today_whole_or_in_part(self):
        self.assertIn(("泉城", "city", "山东省", "济南市", ""), self.names)
        self.assertIn(("芝罘", "county", "山东省", "烟台市", "蓬莱区"), self.names)
        self.assertIn(("鲁", "province", "山东省", "", ""), self.names)

    def test_a_unit_filed_in_another_city_is_typed_in_its_own_city_too(self):
        self.assertIn(("合作区", "county", "山东省", "烟台市", "蓬莱区"), self.names)
        self.assertIn(("合作区", "county", "山东省", "烟台市", "蓬莱区", "济南市"), self.names)

    def test_a_name_whose_division_the_tables_lack_is_left_out(self):
        self.assertFalse([line for line in self.names if line[0] in ("呼市", "内蒙")])

    def test_the_report_says_where_the_offices_whose_addresses_name_it_are_filed(self):
        self.assertIn("  other name 泉城 济南市: address names it, filed there 1", self.log)
        self.assertIn("  other name 芝罘 烟台市: address names it, filed in 烟台市芝罘区 2", self.log)


class ShortNames(unittest.TestCase):
    def test_short_names_drop_the_level_and_the_nationalities(self):
        cases = [("凉山彝族自治州", "凉山"), ("石柱土家族自治县", "石柱"), ("北京市", "北京"), ("东城区", "东城"),
                 ("内蒙古自治区", "内蒙古"), ("沙县", "沙县"), ("大柴旦行政委员会", "大柴旦行政委员会")]
        for name, short in cases:
            with self.subTest(name=name):
                self.assertEqual(converter.short_name(name), short)


class Files(unittest.TestCase):
    def test_the_files_are_written_alike_on_every_run(self):
        outputs = []
        with tempfile.TemporaryDirectory() as scratch:
            records_file = os.path.join(scratch, "records.json.gz")
            with open(os.path.join(FIXTURE, "records.json"), "rb") as src, gzip.open(records_file, "wb") as dst:
                shutil.copyfileobj(src, dst)
            for run, seed in enumerate(("1", "2")):
                out = os.path.join(scratch, str(run))
                os.mkdir(out)
                done = subprocess.run(
                    [sys.executable, CONVERTER, records_file, DIVISIONS, out, "--reach",
                     os.path.join(out, "reach.tsv")],
                    capture_output=True, env=dict(os.environ, PYTHONHASHSEED=seed), check=True)
                files = {name: read(os.path.join(out, name)) for name in sorted(os.listdir(out))}
                outputs.append((files, done.stderr))
        self.assertEqual(outputs[0], outputs[1])
        files = outputs[0][0]
        self.assertEqual(sorted(files), ["division_names.tsv", "post_offices.tsv", "reach.tsv", "towns.tsv"])
        offices = [line for line in files["post_offices.tsv"].decode().splitlines() if not line.startswith("#")]
        self.assertEqual(len(offices), 22)
        self.assertTrue(all(len(line.split("\t")) == 5 for line in offices))
        towns = [line for line in files["towns.tsv"].decode().splitlines() if not line.startswith("#")]
        self.assertIn("河南省\t济源市\t济源市\t沁园街道", towns)
        self.assertIn("天津市\t天津市\t滨海新区\t大港街道", towns)
        self.assertEqual(len(towns), 13)


if __name__ == "__main__":
    unittest.main()
