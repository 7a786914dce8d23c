"""Reads a DOCX file with python-docx and prints what a test needs as JSON.

Usage: read_docx.py FILE

Output: {"parts": [...], "zip_ok": bool, "styles": [...], "section": {...},
         "paragraphs": [{"text", "style", "alignment", "runs": [{"text", "bold",
         "underline", "size"}]}]}
"""

import json
import sys
import zipfile

import docx


def main(path):
    with zipfile.ZipFile(path) as archive:
        parts = archive.namelist()
        zip_ok = archive.testzip() is None

    document = docx.Document(path)
    section = document.sections[0]
    paragraphs = []
    for p in document.paragraphs:
        paragraphs.append({
            "text": p.text,
            "style": p.style.name if p.style is not None else None,
            "alignment": int(p.alignment) if p.alignment is not None else None,
            "runs": [{
                "text": r.text,
                "bold": r.bold,
                "underline": r.underline,
                "size": r.font.size.pt if r.font.size is not None else None,
            } for r in p.runs],
        })
    json.dump({
        "parts": parts,
        "zip_ok": zip_ok,
        "styles": [s.name for s in document.styles if s.type == 1],
        "section": {
            "page_width": section.page_width.inches,
            "page_height": section.page_height.inches,
            "left": section.left_margin.inches,
            "right": section.right_margin.inches,
            "top": section.top_margin.inches,
            "bottom": section.bottom_margin.inches,
        },
        "paragraphs": paragraphs,
    }, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1])
