"""Reads the end-to-end run's exports with independent readers."""
import sys

import docx
import openpyxl

doc = docx.Document(sys.argv[1])
texts = [p.text for p in doc.paragraphs]
assert "Arda" in texts, texts[:40]
assert "Frodo" in texts, texts[:40]
assert any("Solarpunk Saga" in t for t in texts), texts[:10]

book = openpyxl.load_workbook(sys.argv[2], read_only=True)
values = [c for ws in book.worksheets for row in ws.iter_rows(values_only=True) for c in row]
assert "Arda" in values and "Frodo" in values, values[:40]
print("exports: ok")
