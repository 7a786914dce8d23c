"""Reads a fablary the way the program's exports do, for the benchmark peers.

Yields the parts in the exports' order with the same headings, record titles,
labels and the rule that an empty text field is left out, so that a peer
builds the same paragraphs or cells from the same rows.
"""

import sqlite3

# Section index -> (table, display-name column, caption), as the program names them.
SECTIONS = [
    ("Worlds", "Name", "Worlds"),
    ("Locations", "Name", "Locations"),
    ("Characters", "Name", "Characters"),
    ("Timeline", "Event_Title", "Timeline"),
    ("Plot_Points", "Title", "Plot Points"),
    ("World_Rules", "Rule_Name", "World Rules"),
    ("Interactions", "Relationship_Type", "Interactions"),
    ("Inventory", "Item_Name", "Inventory"),
    ("Goals", "Title", "Goal"),
    ("Themes", "Title", "Theme"),
    ("Constants", "Title", "Constant"),
    ("Culture_Society", "Title", "Culture & Society"),
    ("Lore_History", "Title", "Lore & History"),
    ("Magic_Science_Tech", "Title", "Magic, Science & Tech"),
    ("Meta_Production", "Title", "Meta & Production"),
    ("Other_Files", "File_Name", "Other Files"),
]

FIELD_THREE = ["Owner / Scope", "Question / Lens", "Anchor / Usage", "Power / Influence",
               "Era / Source", "Mechanic / Scope", "Story Role"]

# (heading, caption, query, title columns, [(label, column, is_integer)], title label)
RECORD_SECTIONS = {
    0: ("Worlds", "Worlds", "SELECT Name, System_Or_Galaxy, Lore_Summary FROM Worlds ORDER BY Name",
        ("Name",), [("System/Galaxy: ", "System_Or_Galaxy", False),
                    ("Lore Summary: ", "Lore_Summary", False)], "Name"),
    1: ("Locations", "Locations",
        "SELECT Locations.Name AS Name, COALESCE(Worlds.Name, '') AS WorldName, Locations.Geography AS "
        "Geography, Locations.Climate AS Climate, Locations.Culture_Notes AS Culture_Notes FROM Locations "
        "LEFT JOIN Worlds ON Locations.World_ID = Worlds.ID ORDER BY Locations.Name",
        ("Name",), [("World: ", "WorldName", False), ("Geography: ", "Geography", False),
                    ("Climate: ", "Climate", False), ("Culture Notes: ", "Culture_Notes", False)], "Name"),
    2: ("Characters", "Characters",
        "SELECT Characters.Name AS Name, Characters.Role AS Role, Characters.Faction AS Faction, "
        "Characters.Physical_Desc AS Physical_Desc, Characters.Core_Wound AS Core_Wound, "
        "COALESCE(Worlds.Name, '') AS HomeWorld FROM Characters LEFT JOIN Worlds ON "
        "Characters.Home_World_ID = Worlds.ID ORDER BY Characters.Name",
        ("Name",), [("Role: ", "Role", False), ("Faction: ", "Faction", False),
                    ("Home World: ", "HomeWorld", False), ("Physical Description: ", "Physical_Desc", False),
                    ("Profile: ", "Core_Wound", False)], "Name"),
    3: ("Timeline", "Timeline",
        "SELECT Event_Title, Event_Date, Order_Index, Description FROM Timeline ORDER BY Order_Index",
        ("Event_Title",), [("Date: ", "Event_Date", False), ("Order: ", "Order_Index", True),
                           ("Description: ", "Description", False)], "Event"),
    4: ("Plot Points", "Plot Points", "SELECT Title, Act, POV, Summary FROM Plot_Points ORDER BY Act, Title",
        ("Title",), [("Act: ", "Act", False), ("POV: ", "POV", False), ("Summary: ", "Summary", False)],
        "Title"),
    5: ("World Rules", "World Rules",
        "SELECT Category, Rule_Name, Effect, Limitations FROM World_Rules ORDER BY Category, Rule_Name",
        ("Rule_Name",), [("Category: ", "Category", False), ("Effect: ", "Effect", False),
                         ("Limitations: ", "Limitations", False)], "Rule"),
    6: ("Interactions", "Interactions",
        "SELECT COALESCE(c1.Name, '') AS Char1, COALESCE(c2.Name, '') AS Char2, "
        "Interactions.Relationship_Type AS Relationship_Type, Interactions.Status AS Status FROM Interactions "
        "LEFT JOIN Characters c1 ON Interactions.Char1_ID = c1.ID LEFT JOIN Characters c2 ON "
        "Interactions.Char2_ID = c2.ID ORDER BY Char1, Char2",
        ("Char1", "Char2"), [("Relationship: ", "Relationship_Type", False), ("Status: ", "Status", False)],
        "Characters"),
    7: ("Inventory", "Inventory", "SELECT Item_Name, Owner, Location, Notes FROM Inventory ORDER BY Item_Name",
        ("Item_Name",), [("Owner: ", "Owner", False), ("Location: ", "Location", False),
                         ("Notes: ", "Notes", False)], "Item"),
    15: ("Other", "Other Files",
         "SELECT File_Name, Description, File_Path FROM Other_Files ORDER BY File_Name",
         ("File_Name",), [("Location: ", "File_Path", False), ("Description: ", "Description", False)],
         "File Name"),
}


class Part:
    """One part of the export: its heading, the sheet caption, the column
    layout and a generator of records (title or None, [(label, value)])."""

    def __init__(self, heading, caption, title_label, labels, integer_labels, records):
        self.heading = heading
        self.caption = caption
        self.title_label = title_label  # None: records have no title
        self.labels = labels  # field labels with their trailing ": "
        self.integer_labels = integer_labels
        self.records = records


def _text(value):
    return "" if value is None else str(value)


def _record_section(db, section):
    heading, caption, query, title_columns, fields, title_label = RECORD_SECTIONS[section]

    def records():
        cursor = db.execute(query)
        names = [d[0] for d in cursor.description]
        for row in cursor:
            row = dict(zip(names, row))
            title = " & ".join(_text(row[c]) for c in title_columns)
            values = []
            for label, column, integer in fields:
                if integer:
                    values.append((label, str(row[column] or 0)))
                elif _text(row[column]) != "":
                    values.append((label, _text(row[column])))
            yield title, values

    return Part(heading, caption, title_label, [f[0] for f in fields],
                {f[0] for f in fields if f[2]}, records())


def _structured_section(db, section):
    table, _, caption = SECTIONS[section]
    third = FIELD_THREE[section - 8] + ": "
    labels = ["Subcategory: ", third, "Summary: ", "Details: "]

    def records():
        for row in db.execute("SELECT Title, Subcategory, Focus, Summary, Details FROM %s ORDER BY Title" % table):
            values = [(label, _text(v)) for label, v in zip(labels, row[1:]) if _text(v) != ""]
            yield _text(row[0]), values

    return Part(caption, caption, "Title", labels, set(), records())


def _display_name(db, section, record_id):
    if section < 0 or section >= len(SECTIONS) or record_id < 1:
        return ""
    table, column, _ = SECTIONS[section]
    row = db.execute("SELECT %s FROM %s WHERE ID = ?" % (column, table), (record_id,)).fetchone()
    return _text(row[0]) if row else ""


def _caption(section):
    return SECTIONS[section][2] if 0 <= section < len(SECTIONS) else "Entries"


def _entry_links(db):
    labels = ["Linked To: ", "Relationship: ", "Notes: "]

    def records():
        rows = db.execute(
            "SELECT Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, Link_Label, Notes "
            "FROM Entry_Links ORDER BY Source_Section, Source_Record_ID, Target_Section, Target_Record_ID")
        for ss, sid, ts, tid, label, notes in rows.fetchall():
            source = _caption(ss) + ": " + _display_name(db, ss, sid)
            values = [("Linked To: ", _caption(ts) + ": " + _display_name(db, ts, tid))]
            if _text(label) != "":
                values.append(("Relationship: ", _text(label)))
            if _text(notes) != "":
                values.append(("Notes: ", _text(notes)))
            yield source, values

    return Part("Entry Links", "Entry Links", "Source", labels, set(), records())


def _story_profile(db):
    row = db.execute("SELECT Genre, Tone_Voice FROM Story_Metadata WHERE ID = 1").fetchone()
    genre, tone = (_text(row[0]), _text(row[1])) if row else ("", "")
    values = [(label, v) for label, v in (("Genre: ", genre), ("Tone/Voice: ", tone)) if v != ""]
    return Part("Story Profile", "Story Profile", None, ["Genre: ", "Tone/Voice: "], set(),
                iter([(None, values)]))


def parts(path):
    """The parts in the exports' order: story profile, sections 0 to 7, the
    structured sections 8 to 14, other files, entry links. Each part's
    records must be consumed before the next part is asked for."""
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    yield _story_profile(db)
    for section in range(0, 8):
        yield _record_section(db, section)
    for section in range(8, 15):
        yield _structured_section(db, section)
    yield _record_section(db, 15)
    yield _entry_links(db)
    db.close()
