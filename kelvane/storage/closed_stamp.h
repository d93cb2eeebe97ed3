#pragma once
// The closed stamp: what app.db was when this station last closed it, sound. A start that
// finds the file exactly so (the same size, modification time and SQLite change counters,
// no journal beside it) knows that nothing but this station's own SQLite has written it
// since a check it passed, and need not read the whole file to check it again: the start
// then costs the same however large the file has grown. Any other file (one a station
// never closed: after a crash or a kill, a copy, a restore, another program's) is checked
// whole before use.
//
// The stamp is the file "app.db.checked" beside the database. takeClosedStamp() removes it
// whatever it says, before the database is opened, so a run that does not end with a
// clean close leaves none; writeClosedStamp() writes it (whole or not at all: a temporary
// file put in place) once the database is closed.

#include <QString>

// Whether the stamp beside the database at dbPath names the file as it is now; the stamp
// is removed either way.
bool takeClosedStamp(const QString& dbPath);
// Stamps the closed database at dbPath as it is now; false when the stamp could not be
// written (the next start then checks the file).
bool writeClosedStamp(const QString& dbPath);
