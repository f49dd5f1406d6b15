#!/usr/bin/python3
# The main window as a screen reader works it, through AT-SPI: finds the program, types a query into the
# three boxes, presses "GET" and "下一页", and reads the list's cells and the page label, checked against
# the places the service serves from its data file. Then the user's own clicks and keys, sent through the
# accessibility registry as the X server's input: a click selects a row by its first cell only, Ctrl+A
# selects the page and Ctrl+C copies it, and the Menu key opens the list's menu, whose items are heard by
# their names as the arrow keys move through them; the clipboard is read back from the X server.
import argparse
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

ROWS_PER_PAGE = 20
WAIT_SECONDS = 30
CONTROL_MASK = 1 << 2
KEY_A = 0x61
KEY_C = 0x63
KEY_MENU = 0xFF67
KEY_DOWN = 0xFF54
KEY_RETURN = 0xFF0D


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
    """The service's places for the query, in file order, as the window lists them: the typed province,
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


def click(accessible):
    """A left click in the middle of the accessible."""
    x, y, width, height = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    Atspi.generate_mouse_event(x + width // 2, y + height // 2, "b1c")


def key(keysym, control=False):
    if control:
        Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.LOCKMODIFIERS)
    Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM)
    if control:
        Atspi.generate_keyboard_event(CONTROL_MASK, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


def clipboard_rows():
    """The clipboard's text as a spreadsheet takes it: a row per line, a cell per tab."""
    text = subprocess.run(["xclip", "-selection", "clipboard", "-out", "-target", "UTF8_STRING"],
                          capture_output=True, text=True, check=False).stdout
    return [line.split("\t") for line in text.splitlines()]


def check_selection(table, rows, after):
    wait_for(f"rows {rows} selected after {after}", lambda: sorted(table.getSelectedRows()) == rows)


def check_clipboard(rows, after):
    wait_for(f"the clipboard to hold {len(rows)} rows after {after}", lambda: clipboard_rows() == rows)


class Menus:
    """The menus that pop up and the items that take the focus in them, as a screen reader hears of them:
    popups are not among the application's windows."""

    def __init__(self):
        self.menus = []
        self.focused_items = []
        self.item_names = []
        self._listener = Atspi.EventListener.new(self._on_state_change)
        self._listener.register("object:state-changed")

    def _on_state_change(self, event):
        if event.detail1 != 1:
            return
        try:
            role = event.source.getRole()
        except GLib.Error:
            return  # gone already, like the items of a menu that has closed
        if event.type == "object:state-changed:showing" and role == pyatspi.ROLE_POPUP_MENU:
            self.menus.append(event.source)
        elif event.type == "object:state-changed:focused" and role == pyatspi.ROLE_MENU_ITEM:
            self.focused_items.append(event.source)

    @staticmethod
    def _next(what, heard, seen):
        context = GLib.MainContext.default()

        def probe():
            while context.iteration(False):
                pass
            return heard[seen] if len(heard) > seen else None

        return wait_for(what, probe)

    def open(self, keysym):
        """The names of the items of the menu that the key pops up."""
        seen = len(self.menus)
        key(keysym)
        menu = self._next("a menu to pop up", self.menus, seen)
        self.item_names = wait_for("the names of the menu's items", lambda: [item.name for item in menu])
        return self.item_names

    def choose(self, name):
        """Moves down the open menu until the item of that name has the focus, and presses Enter on it."""
        for _ in self.item_names:
            seen = len(self.focused_items)
            key(KEY_DOWN)
            item = self._next("the next menu item to take the focus", self.focused_items, seen)
            if item.name == name:
                key(KEY_RETURN)
                return
        raise Failure(f"no item {name!r} took the focus in the menu")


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
    shown = expected[ROWS_PER_PAGE:2 * ROWS_PER_PAGE]
    every_row = list(range(len(shown)))

    click(table.getAccessibleAt(0, 0))
    check_selection(table, [0], "a click on the first cell of row 0")
    # The keys go where the focus is: the click has made the window active and given the list the focus.
    wait_for("the window to be active", lambda: window.getState().contains(pyatspi.STATE_ACTIVE))
    wait_for("the list to have the focus", lambda: result_list.getState().contains(pyatspi.STATE_FOCUSED))
    click(table.getAccessibleAt(1, 4))
    check_selection(table, [], "a click on the postcode of row 1")
    key(KEY_A, control=True)
    check_selection(table, every_row, "Ctrl+A")
    key(KEY_C, control=True)
    check_clipboard(shown, "Ctrl+C")
    print(f"Ctrl+A, Ctrl+C: {len(shown)} rows on the clipboard, the first {shown[0]}")

    menus = Menus()
    click(table.getAccessibleAt(2, 0))
    check_selection(table, [2], "a click on the first cell of row 2")
    items = menus.open(KEY_MENU)
    if items != ["复制", "全选"]:
        raise Failure(f"the list's menu offers {items}")
    menus.choose("复制")
    check_clipboard(shown[2:3], "复制 in the list's menu")
    print(f"the list's menu offers {items}; 复制 copied {shown[2]}")


def main():
    parser = argparse.ArgumentParser(description="Reads the main window's query results through AT-SPI.")
    parser.add_argument("--application", required=True, help="the program's name on the accessibility bus")
    parser.add_argument("--data", required=True, help="the service's data file")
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
