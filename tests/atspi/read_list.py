#!/usr/bin/python3
# The main window as a screen reader works it, through AT-SPI alone: finds the program, types a query into
# the three boxes, presses "GET" and "下一页", and reads the list's cells and the page label, checked
# against the places the stand-in serves from its data file.
import argparse
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

ROWS_PER_PAGE = 20
WAIT_SECONDS = 30


class Failure(Exception):
    pass


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """The first true value probe() gives; a failed AT-SPI call counts as not yet."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                return value
            last = value
        except GLib.Error as error:
            last = error
        time.sleep(0.1)
    raise Failure(f"gave up after {seconds} s waiting for {what} (last seen: {last!r})")


def matching_places(data_file, province, city, county):
    """The stand-in's places for the query, in file order, as the window lists them: the typed province,
    city and county, then the place and its postcode."""
    rows = []
    with open(data_file, encoding="utf-8") as lines:
        for line in lines:
            if not line.strip() or line.startswith("#"):
                continue
            place_province, place_city, place_county, place, postcode = line.rstrip("\n").split("\t")
            if (place_province.startswith(province) and place_city.startswith(city)
                    and place_county.startswith(county)):
                rows.append([province, city, county, place, postcode])
    return rows


def find_application(name):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == name:
                return application
        return None

    return wait_for(f"the application {name!r} on the accessibility bus", probe)


def find_control(root, role, name=None):
    def probe():
        return pyatspi.findDescendant(
            root, lambda accessible: accessible.getRole() == role and (name is None or accessible.name == name))

    named = f" named {name!r}" if name is not None else ""
    return wait_for(f"a {Atspi.role_get_name(role)}{named}", probe)


def type_into(box, text):
    box.queryEditableText().setTextContents(text)
    typed = box.queryText().getText(0, -1)
    if typed != text:
        raise Failure(f"the box {box.name!r} holds {typed!r} after typing {text!r}")


def press(button):
    action = button.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if "Press" not in names:
        raise Failure(f"the button {button.name!r} offers no press action, only {names}")
    action.doAction(names.index("Press"))


def listed_rows(table):
    rows = []
    for row in range(table.nRows):
        rows.append([table.getAccessibleAt(row, column).name for column in range(table.nColumns)])
    return rows


def check_page(table, label, expected, page, pages):
    wait_for(f"the page label to read {page}/{pages}", lambda: label.name == f"{page}/{pages}")
    wanted = expected[(page - 1) * ROWS_PER_PAGE:page * ROWS_PER_PAGE]
    shown = wait_for(f"page {page}'s {len(wanted)} rows in the list",
                     lambda: (lambda rows: rows if rows == wanted else None)(listed_rows(table)))
    print(f"page {page}/{pages}: {len(shown)} rows, the first {shown[0]}")


def run(arguments):
    expected = matching_places(arguments.data, arguments.province, arguments.city, arguments.county)
    pages = (len(expected) + ROWS_PER_PAGE - 1) // ROWS_PER_PAGE
    if pages < 2:
        raise Failure(f"{arguments.data} has {len(expected)} places for the query: too few to page through")

    application = find_application(arguments.application)
    # Every read goes to the program itself: a cached name would hide whether the window changed it.
    application.setCacheMask(Atspi.Cache.NONE)
    window = find_control(application, pyatspi.ROLE_FRAME)
    boxes = [find_control(window, pyatspi.ROLE_TEXT, name) for name in ("省", "市", "区/县")]
    result_list = find_control(window, pyatspi.ROLE_TREE, "查询结果")
    label = find_control(window, pyatspi.ROLE_LABEL)
    table = result_list.queryTable()
    headers = [child.name for child in result_list if child.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER]
    if headers != ["省", "市", "区/县", "村/街/路", "编码"]:
        raise Failure(f"the list's column headers read {headers}")
    if table.nRows != 0:
        raise Failure(f"the list has {table.nRows} rows before any query")

    for box, text in zip(boxes, (arguments.province, arguments.city, arguments.county)):
        type_into(box, text)
    press(find_control(window, pyatspi.ROLE_PUSH_BUTTON, "GET"))
    check_page(table, label, expected, 1, pages)
    press(find_control(window, pyatspi.ROLE_PUSH_BUTTON, "下一页"))
    check_page(table, label, expected, 2, pages)


def main():
    parser = argparse.ArgumentParser(description="Reads the main window's query results through AT-SPI.")
    parser.add_argument("--application", required=True, help="the program's name on the accessibility bus")
    parser.add_argument("--data", required=True, help="the stand-in's data file")
    parser.add_argument("province")
    parser.add_argument("city")
    parser.add_argument("county")
    try:
        run(parser.parse_args())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS: the window reads right through AT-SPI")
    return 0


if __name__ == "__main__":
    sys.exit(main())
