"""Benchmark peer: builds the Word export's paragraphs with python-docx.

    word_docx.py FABLARY OUT.docx

Exits with 3 when python-docx is not installed.
"""

import sys

try:
    from docx import Document
    from docx.enum.text import WD_ALIGN_PARAGRAPH
    from docx.shared import Inches, Pt
except ImportError as e:
    print("python-docx missing: %s" % e, file=sys.stderr)
    sys.exit(3)

import fablary_rows


def main(fablary, target):
    doc = Document()
    section = doc.sections[0]
    section.left_margin = section.right_margin = Inches(0.5)
    section.top_margin = section.bottom_margin = Inches(0.5)
    styles = doc.styles
    title, subtitle = styles["Title"], styles["Subtitle"]
    heading1, heading2 = styles["Heading 1"], styles["Heading 2"]

    for text, style in (("Fablary", title), ("bench", subtitle)):
        p = doc.add_paragraph(text, style)
        p.alignment = WD_ALIGN_PARAGRAPH.CENTER
        p.runs[0].font.size = Pt(26)

    for part in fablary_rows.parts(fablary):
        run = doc.add_paragraph(part.heading, heading1).runs[0]
        run.font.size = Pt(22)
        run.underline = True
        for record_title, fields in part.records:
            if record_title is not None:
                p = doc.add_paragraph(record_title, heading2)
                if p.runs:
                    p.runs[0].font.size = Pt(18)
            for label, value in fields:
                p = doc.add_paragraph()
                p.add_run(label).bold = True
                p.add_run(value)
            doc.add_paragraph()
    doc.save(target)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
