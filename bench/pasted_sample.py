#!/usr/bin/env python3
"""Draws post offices at random from the raw records and writes their addresses as people paste them, with
the divisions each is filed under and its postcode, for pasted_reach.py:

    pasted_sample.py RECORDS.json.gz POST_OFFICES.tsv SEED COUNT > pasted.tsv

Lines: kind, province box, city box, county box, province, city, county (of 2023), postcode.
Kinds, each drawn once per office: labels (收件人：…，电话：…，地址：… in the first box), shop-export
(收货人:…;手机号码:…;所在地区:省 市 区;详细地址:…), name-phone-before, name-phone-behind, country (中国 in
front), postcode-beside (the office's code behind the address), pasted-second-box, pasted-third-box (the
pasted form in that box, the others empty); and a whole address alone in each box (whole-first-box,
whole-second-box, whole-third-box). The person names and phone numbers are made up from the seed.
"""
import gzip
import json
import random
import sys

CLOSED = "（撤销）"
SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁"
COMPOUND = ("欧阳", "司马", "上官", "诸葛", "南宫")
GIVEN = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华建国志红文雪梅海波宁飞鹏"


def person(rng):
    surname = rng.choice(COMPOUND) if rng.random() < 0.05 else rng.choice(SURNAMES)
    return surname + "".join(rng.choice(GIVEN) for _ in range(rng.choice((1, 2))))


def phone(rng):
    if rng.random() < 0.7:
        number = "1" + rng.choice("3456789") + "".join(rng.choice("0123456789") for _ in range(9))
        return rng.choice((number, "+86 " + number, f"{number[:3]}-{number[3:7]}-{number[7:]}"))
    area = "0" + "".join(rng.choice("123456789") for _ in range(rng.choice((2, 3))))
    return area + "-" + "".join(rng.choice("0123456789") for _ in range(8))


def main():
    records_path, data_path, seed, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with gzip.open(records_path, "rt", encoding="utf-8") as f:
        records = [r for r in json.load(f) if CLOSED not in r["name"] and r["address"].strip()]
    filed = {}  # code, office name -> its divisions of 2023
    with open(data_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            province, city, county, place, code = line.rstrip("\n").split("\t")
            filed.setdefault((code, place.rsplit(" ", 1)[-1]), (province, city, county))

    rng = random.Random(seed)
    out = sys.stdout
    drawn = 0
    for record in rng.sample(records, len(records)):
        if drawn == count:
            break
        code = record["code"].strip()
        where = filed.get((code, record["name"].strip()))
        if where is None:
            continue
        drawn += 1
        province, city, area = (record[k].strip() for k in ("province", "city", "area"))
        address = record["address"].split("|")[0].strip()
        # The record's address as it stands, with its divisions in front where it leaves them out.
        whole = address if address.startswith(province) else province + city.removeprefix(province) + \
            area + address.removeprefix(city).removeprefix(area)
        name, number = person(rng), phone(rng)
        pasted = f"{name} {number} {whole}"
        lines = [
            ("labels", f"收件人：{name}，电话：{number}，地址：{whole}", "", ""),
            ("shop-export", f"收货人:{name};手机号码:{number};所在地区:{province} {city} {area};详细地址:"
                            f"{address.removeprefix(province).removeprefix(city).removeprefix(area)}", "", ""),
            ("name-phone-before", pasted, "", ""),
            ("name-phone-behind", f"{whole} {name} {number}", "", ""),
            ("country", f"中国{whole}", "", ""),
            ("postcode-beside", f"{whole} {code}", "", ""),
            ("pasted-second-box", "", pasted, ""),
            ("pasted-third-box", "", "", pasted),
            ("whole-first-box", whole, "", ""),
            ("whole-second-box", "", whole, ""),
            ("whole-third-box", "", "", whole),
        ]
        for kind, first, second, third in lines:
            out.write("\t".join((kind, first, second, third, *where, code)) + "\n")


if __name__ == "__main__":
    main()
