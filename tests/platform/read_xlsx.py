"""Reads an XLSX workbook back for the tests and prints what it holds as JSON.

openpyxl gives the sheets, cell types, fonts, fills and column widths. It does
not decode "_xHHHH_" escapes in stored text the way Excel does, so each text
cell's "text" is read from the package's XML here and decoded by Excel's rule.
"""

import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl
from openpyxl.utils import get_column_letter

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def excel_text(raw):
    """Decodes stored text as Excel does: each _xHHHH_, left to right."""
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), raw)


def all_text(node):
    return "".join(t.text or "" for t in node.iter(MAIN + "t"))


def raw_texts(path):
    """Sheet name -> cell reference -> stored text, for text cells."""
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            root = ET.fromstring(z.read("xl/sharedStrings.xml"))
            shared = [all_text(si) for si in root.findall(MAIN + "si")]
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.findall(PKG_REL + "Relationship")}
        book = ET.fromstring(z.read("xl/workbook.xml"))
        result = {}
        for sheet in book.iter(MAIN + "sheet"):
            target = targets[sheet.get(REL + "id")].lstrip("/")
            if not target.startswith("xl/"):
                target = "xl/" + target
            cells = {}
            for c in ET.fromstring(z.read(target)).iter(MAIN + "c"):
                kind = c.get("t")
                if kind == "s":
                    cells[c.get("r")] = shared[int(c.find(MAIN + "v").text)]
                elif kind in ("inlineStr", "str"):
                    cells[c.get("r")] = all_text(c)
            result[sheet.get("name")] = cells
        return result


def main(path):
    raw = raw_texts(path)
    wb = openpyxl.load_workbook(path)
    sheets = []
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                fill = cell.fill.fgColor.rgb if cell.fill.fill_type == "solid" else None
                entry = {
                    "type": cell.data_type,
                    "value": cell.value,
                    "bold": bool(cell.font.b),
                    "fill": fill if isinstance(fill, str) else None,
                }
                if cell.coordinate in raw[ws.title]:
                    entry["text"] = excel_text(raw[ws.title][cell.coordinate])
                cells[cell.coordinate] = entry
        widths = {}
        for d in ws.column_dimensions.values():
            if d.customWidth:
                for column in range(d.min, d.max + 1):
                    widths[get_column_letter(column)] = d.width
        sheets.append({"name": ws.title, "cells": cells, "widths": widths})
    json.dump({"sheets": sheets}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
