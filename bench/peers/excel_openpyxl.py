"""Benchmark peer: writes the Excel export's cells with openpyxl in
write-only mode.

    excel_openpyxl.py FABLARY OUT.xlsx

Exits with 3 when openpyxl is not installed.
"""

import sys

try:
    from openpyxl import Workbook
    from openpyxl.cell import WriteOnlyCell
    from openpyxl.styles import Font, PatternFill
    from openpyxl.utils import get_column_letter
except ImportError as e:
    print("openpyxl missing: %s" % e, file=sys.stderr)
    sys.exit(3)

import fablary_rows


def longest_line(text):
    return max(len(line) for line in text.split("\n"))


def main(fablary, target):
    wb = Workbook(write_only=True)
    bold = Font(bold=True)
    fill = PatternFill("solid", fgColor="FFD9E1F2")
    for part in fablary_rows.parts(fablary):
        ws = wb.create_sheet(part.caption.replace("&", "and"))
        has_title = part.title_label is not None
        first = 1 if has_title else 0
        headers = ([part.title_label] if has_title else []) + [label[:-2] for label in part.labels]
        column_of = {label: first + i for i, label in enumerate(part.labels)}
        # Widths come from the longest text of each column, so the rows are
        # gathered before the sheet is written.
        rows = []
        for record_title, fields in part.records:
            row = [None] * len(headers)
            if has_title:
                row[0] = record_title
            for label, value in fields:
                c = column_of[label]
                row[c] = int(value) if label in part.integer_labels else value
            rows.append(row)
        widths = [len(h) for h in headers]
        for row in rows:
            for c, value in enumerate(row):
                if value is not None:
                    widths[c] = max(widths[c], longest_line(str(value)))
        for c, width in enumerate(widths):
            ws.column_dimensions[get_column_letter(c + 1)].width = min(max(width + 2, 8), 80)
        header_cells = []
        for h in headers:
            cell = WriteOnlyCell(ws, value=h)
            cell.font = bold
            cell.fill = fill
            header_cells.append(cell)
        ws.append(header_cells)
        for row in rows:
            ws.append(row)
    wb.save(target)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
