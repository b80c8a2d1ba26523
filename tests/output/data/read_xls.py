"""Prints every cell of the first sheet of an .xls file, one per line:
row, column (from 0), xlrd's cell type, value and the number format, TAB
separated. Used by the spreadsheet writer's tests."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        fmt = ""
        try:
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        except (IndexError, KeyError, TypeError, AttributeError):
            pass
        print(f"{r}\t{c}\t{cell.ctype}\t{cell.value!r}\t{fmt}")
for key, note in sheet.cell_note_map.items():
    print(f"note\t{key[0]}\t{key[1]}\t{note.text!r}")
